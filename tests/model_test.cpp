#include "window/model.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "players/record.hpp"
#include "players/words.hpp"
#include "testsupport/files.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

class WindowModel : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "game");
    game_ = fs::canonical(dir_ / "game");
  }

  static std::vector<std::string> states(const Listing& listing) {
    std::vector<std::string> states;
    for (const WindowRow& row : listing.rows) states.push_back(row.name + ": " + row.state);
    return states;
  }

  const TestFolder folder_{"model"};
  const fs::path dir_ = folder_.path();
  fs::path game_;
};

// Labels keep their mnemonic as GTK marks it; Win32 marks it with "&", and
// a screen reader says the label without it.
TEST(WindowWords, MnemonicsTakeEachSystemsForm) {
  const struct {
    const char* gtk;
    const char* win32;
    const char* plain;
  } cases[] = {
      {"_Set language", "&Set language", "Set language"},
      {"Lau_nch option:", "Lau&nch option:", "Launch option:"},
      {"Saves & _loads", "Saves && &loads", "Saves & loads"},
      {"file__name _x", "file_name &x", "file_name x"},
      {"No mnemonic", "No mnemonic", "No mnemonic"},
      // Where a language's letters are not Latin, the key goes after the label.
      {"\uC5B8\uC5B4 \uC124\uC815(_S)", "\uC5B8\uC5B4 \uC124\uC815(&S)", "\uC5B8\uC5B4 \uC124\uC815"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mnemonicForWin32(c.gtk), c.win32) << c.gtk;
    EXPECT_EQ(withoutMnemonic(c.gtk), c.plain) << c.gtk;
  }
  EXPECT_EQ(controlName("_Language:"), "Language");
  EXPECT_EQ(controlName("_Set language"), "Set language");
  EXPECT_EQ(controlName("_Langue :"), "Langue");
  EXPECT_EQ(controlName("\uC5B8\uC5B4(_L):"), "\uC5B8\uC5B4");
  EXPECT_EQ(controlName("\u8A9E\u8A00(_L)\uFF1A"), "\u8A9E\u8A00");
}

// Each label of the window has one mnemonic, and no two share a key: the
// window shows them all at once.
TEST(WindowWords, EachLabelHasAMnemonicOfItsOwn) {
  const WindowWords words = windowWords();
  std::string keys;
  for (const std::string* label : {&words.folderLabel, &words.chooseFolder, &words.extensionLabel, &words.filesLabel,
                                   &words.languageLabel, &words.setLanguage, &words.backToOriginal,
                                   &words.launchLabel, &words.copyLaunch}) {
    const std::size_t at = label->find('_');
    ASSERT_NE(at, std::string::npos) << *label;
    EXPECT_EQ(label->find('_', at + 1), std::string::npos) << *label;
    const char key = static_cast<char>(std::tolower(static_cast<unsigned char>((*label)[at + 1])));
    EXPECT_EQ(keys.find(key), std::string::npos) << *label << " takes the key of another";
    keys += key;
  }
}

// What the window says in each state, in one wording for both windows.
TEST(WindowWords, SayWhatTheWorkDoes) {
  EXPECT_EQ(workLine(Goal{Goal::kLanguage, 2}), "Setting the files to French\u2026");
  EXPECT_EQ(workLine(Goal{Goal::kOriginal, 0}), "Bringing the files back to their original\u2026");
  EXPECT_EQ(workLine(Goal{}), "Looking at the files\u2026");
  EXPECT_EQ(workSummary(Goal{Goal::kLanguage, 2}, 0, 0), "Setting the files to French\u2026");
  EXPECT_EQ(workSummary(Goal{Goal::kLanguage, 2}, 1, 0), "Looking at the files\u2026 1 file so far.");
  EXPECT_EQ(workSummary(Goal{}, 7, 0), "Looking at the files\u2026 7 files so far.");
  EXPECT_EQ(workSummary(Goal{Goal::kLanguage, 2}, 3, 12), "Setting the files to French\u2026");
  EXPECT_EQ(progressLine(3, 12), "3 of 12 files");
  EXPECT_EQ(progressLine(1, 1), "1 of 1 file");
}

// A close during work stops it after the file in hand and keeps the window
// to say so; a second close ends the window once that file is done; a close
// with nothing running ends it at once.
TEST(WindowWork, ACloseDuringWorkStopsItAndSaysWhatWasLeft) {
  WorkState idle;
  EXPECT_EQ(closeAsked(idle), CloseDoes::kClose);

  const struct {
    Goal goal;
    const char* line;
  } cases[] = {
      {Goal{Goal::kLanguage, 2},
       "The window was closed during the work: it stopped after the file in hand, and every file is whole. Press "
       "Set language again to finish, or close the window.\n"},
      {Goal{Goal::kOriginal, 0},
       "The window was closed during the work: it stopped after the file in hand, and every file is whole. Press "
       "Back to original again to finish, or close the window.\n"},
      {Goal{},
       "The window was closed during the look: it stopped, and no file was changed. Choose the folder again to see "
       "every file, or close the window.\n"},
  };
  for (const auto& c : cases) {
    WorkState work{true, false, false, c.goal};
    EXPECT_EQ(closeAsked(work), CloseDoes::kStopAfterFile);
    EXPECT_TRUE(work.stopAsked);
    EXPECT_FALSE(work.closeWhenDone);
    Listing result;
    result.summary = "1 of 2 files is French now; 1 is not.";
    result.notices = "Stopped before the last files: they were not changed.\n";
    const Listing shown = workEnded(work, result);
    EXPECT_EQ(shown.summary, result.summary);
    EXPECT_EQ(shown.notices, c.line + result.notices);
    EXPECT_FALSE(work.busy);
    EXPECT_FALSE(work.stopAsked);
    EXPECT_EQ(closeAsked(work), CloseDoes::kClose);
  }

  WorkState twice{true, false, false, Goal{Goal::kLanguage, 2}};
  EXPECT_EQ(closeAsked(twice), CloseDoes::kStopAfterFile);
  EXPECT_EQ(closeAsked(twice), CloseDoes::kCloseAfterFile);
  EXPECT_TRUE(twice.closeWhenDone);

  // Work that ends without a close says nothing more.
  WorkState done{true, false, false, Goal{Goal::kLanguage, 2}};
  Listing result;
  result.notices = "n\n";
  EXPECT_EQ(workEnded(done, result).notices, "n\n");
}

// A row's note is what the file's line says after its name, word for word
// and whole, never cut off by a length.
TEST(WindowNote, SaysWhatTheLineSaysAfterTheName) {
  const Goal french{Goal::kLanguage, 2};
  const FileState inFrench{FileState::kLanguage, 2};
  const FileState original{FileState::kOriginal, 0};
  const auto file = [](std::optional<FileState> state, Failure failure) {
    FileResult result;
    result.path = fs::path("menu.dat").native();
    result.state = state;
    result.failure = failure;
    return result;
  };
  std::vector<std::pair<FileResult, std::string>> cases;
  cases.emplace_back(file(inFrench, Failure::kNone), "French now.");
  cases.back().first.switched = true;
  cases.emplace_back(file(inFrench, Failure::kNone), "already French.");
  cases.emplace_back(file(original, Failure::kNone), "not changed: it is original.");
  cases.emplace_back(file(inFrench, Failure::kNone),
                     "French now. (A run on it had been cut short: it was put right first.) (A run on it had been "
                     "cut short and lost a flag: the flag was put back.) (Its original was found in the record of "
                     "old game.) (The same file was given twice: it was set once.)");
  cases.back().first.switched = true;
  cases.back().first.putRight = true;
  cases.back().first.flagPutBack = true;
  cases.back().first.givenTwice = true;
  cases.back().first.foundIn = fs::path("old game").native();
  cases.emplace_back(file(original, Failure::kHeldOpen),
                     "still original: the game has it open: close the game and try again.");
  cases.emplace_back(file(std::nullopt, Failure::kNotGameFile), "not a game text file: it does not hold ten language blocks.");
  for (const auto& [f, note] : cases) {
    EXPECT_EQ(noteOf(f, french), note);
    EXPECT_EQ(lineOf(f, french), "menu.dat: " + note);
  }
}

TEST_F(WindowModel, TheChooserNamesEachLanguageInItsOwnWords) {
  const std::vector<std::string> labels = chooserLabels();
  ASSERT_EQ(labels.size(), 9u);
  EXPECT_EQ(labels[1], "Fran\xc3\xa7" "ais (fr)");
  EXPECT_EQ(labels[7], "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 (ko)");
}

// A folder: its files and their states; a press of "Set language", then of
// "Back to original": each row's new state, and one line that says it all.
TEST_F(WindowModel, ShowsEachFilesLanguageAndWhatAPressMadeOfIt) {
  const Blocks blocks = letterBlocks();
  writeBytes(game_ / "menu.dat", buildImage(blocks));
  writeBytes(game_ / "items.dat", swapHeads(buildImage(blocks), blocks, 8));  // Korean already
  writeBytes(game_ / "readme.txt", Bytes(20, 'r'));
  Listing listing = openFolder(game_.native());
  // Never met before: each is recorded as it is, Korean too.
  EXPECT_EQ(states(listing), (std::vector<std::string>{"items.dat: original", "menu.dat: original"}));
  listing = press(listing, Goal{Goal::kLanguage, 2});
  EXPECT_EQ(states(listing), (std::vector<std::string>{"items.dat: French", "menu.dat: French"}));
  EXPECT_EQ(listing.summary, "Both files are French now.");
  EXPECT_EQ(listing.rows[0].note, "French now.");
  listing = press(listing, Goal{Goal::kOriginal, 0});
  EXPECT_EQ(states(listing), (std::vector<std::string>{"items.dat: original", "menu.dat: original"}));
  EXPECT_EQ(states(openFolder(game_.native())), states(listing));
}

// The window stands for the game in the folder chosen: its text files in
// every folder below it, each row named by where it lies; a press looks at
// the game again first (a file added since is set too), and the game
// remembers what it was set to: the listing opens on it, and says which
// files a game update put back.
TEST_F(WindowModel, AGameIsItsTextFilesInEveryFolderAndRemembersItsLanguage) {
  const Blocks blocks = letterBlocks();
  const Bytes image = buildImage(blocks);
  fs::create_directories(game_ / "data" / "text");
  fs::create_directories(game_ / "dlc" / "text");
  writeBytes(game_ / "data" / "text" / "menu.dat", image);
  writeBytes(game_ / "dlc" / "text" / "extra.dat", image);
  // As the rows show them: with the system's separator.
  const auto in = [](const fs::path& path) { return pathShown(path.native()); };
  const std::string menu = in(fs::path("data") / "text" / "menu.dat");
  const std::string extra = in(fs::path("dlc") / "text" / "extra.dat");
  const std::string added = in(fs::path("dlc") / "text" / "added.dat");
  Listing listing = openFolder(game_.native());
  EXPECT_EQ(states(listing), (std::vector<std::string>{menu + ": original", extra + ": original"}));
  EXPECT_FALSE(listing.lastSet);
  writeBytes(game_ / "dlc" / "text" / "added.dat", image);  // while the window is open
  listing = press(listing, Goal{Goal::kLanguage, 8});
  EXPECT_EQ(states(listing),
            (std::vector<std::string>{menu + ": Korean", added + ": Korean", extra + ": Korean"}));
  EXPECT_EQ(listing.lastSet, 8u);
  EXPECT_EQ(readBytes(game_ / "dlc" / "text" / "added.dat"), swapHeads(image, blocks, 8));
  // An update: fresh originals.
  writeBytes(game_ / "data" / "text" / "menu.dat", image);
  listing = openFolder(game_.native());
  EXPECT_EQ(listing.lastSet, 8u);
  EXPECT_EQ(listing.notices,
            "The text files of game are in " + in(fs::path("data") / "text") + " and " + in(fs::path("dlc") / "text") +
                ".\n1 of 3 files of game is not Korean, which it was last set to (a game update puts its files back "
                "to their original): press Set language to set them again.\n");
  listing = press(listing, Goal{Goal::kLanguage, 8});
  EXPECT_EQ(listing.summary, "All 3 files are Korean now.");
}

// Given several paths (Send To, a drop), the window opens the game of the
// first, takes the others that lie in it, and names those it did not open;
// started with nothing, it opens the game set last.
TEST_F(WindowModel, OpensTheFirstGameGivenAndNamesWhatItDidNotOpen) {
  const Bytes image = buildImage(letterBlocks());
  fs::create_directories(game_ / "text");
  writeBytes(game_ / "text" / "menu.dat", image);
  fs::create_directories(dir_ / "other");
  writeBytes(dir_ / "other" / "a.dat", image);
  fs::create_directories(dir_ / "game2");
  EXPECT_FALSE(lastGame());
  const Listing listing = openGiven({game_.native(), (game_ / "text" / "menu.dat").native(),
                                     (dir_ / "other" / "a.dat").native(), (dir_ / "game2").native()});
  EXPECT_EQ(listing.folder, game_.native());
  EXPECT_EQ(listing.rows.size(), 1u);
  EXPECT_TRUE(listing.notices.starts_with("Not opened: " + pathShown((dir_ / "other" / "a.dat").native()) +
                                          " and " + pathShown((dir_ / "game2").native()) +
                                          ". The window shows one game at a time: open each after this one.\n"))
      << listing.notices;
  EXPECT_FALSE(lastGame());  // looked at, never set
  press(listing, Goal{Goal::kLanguage, 2});
  press(openFolder((dir_ / "other").native()), Goal{Goal::kOriginal, 0});
  EXPECT_EQ(lastGame(), realPathOf((dir_ / "other").c_str()));
  fs::remove_all(dir_ / "other");
  EXPECT_FALSE(lastGame());  // gone
}

// The launch option, ready to paste: each path as the launcher's shell reads
// it back whole, whatever it holds.
TEST_F(WindowModel, TheLaunchOptionQuotesEachPathAsTheShellReadsItBack) {
#if defined(_WIN32)
  EXPECT_EQ(launchOptionOf(L"C:\\langswap\\langswap-launch.exe", L"D:\\Games\\My Game"),
            "C:\\langswap\\langswap-launch.exe again \"D:\\Games\\My Game\" -- %command%");
  // Without the system's long-path prefixes.
  EXPECT_EQ(launchOptionOf(L"\\\\?\\C:\\l\\langswap-launch.exe", L"\\\\?\\UNC\\server\\share\\Game"),
            "C:\\l\\langswap-launch.exe again \\\\server\\share\\Game -- %command%");
#else
  EXPECT_EQ(launchOptionOf("/usr/bin/langswap-launch", "/home/p/Games/game-1.2"),
            "/usr/bin/langswap-launch again /home/p/Games/game-1.2 -- %command%");
  EXPECT_EQ(launchOptionOf("/opt/lang swap/langswap-launch", "/home/p/It's $HOME `x` \\ \"q\""),
            "'/opt/lang swap/langswap-launch' again '/home/p/It'\\''s $HOME `x` \\ \"q\"' -- %command%");
  // As sh reads it back: the path, one word, as it was.
  ASSERT_EQ(setenv("LANGSWAP_PATH", "/home/p/It's $HOME `x` \\ \"q\"", 1), 0);
  EXPECT_EQ(std::system("test \"$(printf %s '/home/p/It'\\''s $HOME `x` \\ \"q\"')\" = \"$LANGSWAP_PATH\""), 0);
#endif
}

// The progress moves file by file from the first: while the game's files
// are looked for (no total yet), then during the first look (before the
// record of the files met is written, once they all are), as during a
// press.
TEST_F(WindowModel, TheProgressMovesDuringTheLookAndThePress) {
  const Bytes image = buildImage(letterBlocks());
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) writeBytes(game_ / name, image);
  writeBytes(game_ / "notes.txt", Bytes(20, 'n'));
  using Step = std::pair<std::size_t, std::size_t>;
  std::vector<Step> seen;
  std::size_t recordedBefore = 0;
  Hooks hooks;
  hooks.progress = [&](std::size_t done, std::size_t total) {
    seen.emplace_back(done, total);
    if (total > 0 && recordedBefore == 0 && done == 1) recordedBefore = 1 + recordsIn(dir_ / "state").size();
  };
  const std::vector<Step> steps = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 3}, {2, 3}, {3, 3}};
  const Listing listing = openFolder(game_.native(), hooks);
  EXPECT_EQ(seen, steps);
  EXPECT_EQ(recordedBefore, 1u) << "the look's progress came only after its reads";
  seen.clear();
  press(listing, Goal{Goal::kLanguage, 2}, hooks);
  EXPECT_EQ(seen, steps);
}

// The extension chosen for a folder is remembered for it, and only its
// files are listed from then on.
TEST_F(WindowModel, RemembersTheExtensionOfEachFolder) {
  const Bytes image = buildImage(letterBlocks());
  writeBytes(game_ / "menu.dat", image);
  writeBytes(game_ / "menu.bak", image);
  EXPECT_EQ(openFolder(game_.native()).rows.size(), 2u);
  const Listing chosen = chooseExtension(game_.native(), fs::path(".dat").native());
  EXPECT_EQ(states(chosen), std::vector<std::string>{"menu.dat: original"});
  const Listing again = openFolder(game_.native());
  EXPECT_EQ(again.extension, fs::path(".dat").native());
  EXPECT_EQ(states(again), std::vector<std::string>{"menu.dat: original"});
}

// An extension chosen where the record cannot keep it (a file where the
// user's state folder must be) still picks the files listed now.
TEST_F(WindowModel, ListsByTheChosenExtensionEvenWhereItCannotBeKept) {
  const Bytes image = buildImage(letterBlocks());
  writeBytes(game_ / "menu.dat", image);
  writeBytes(game_ / "menu.bak", image);
  {
    // The record held by another front end, which the window does not wait
    // for here: the look lists by the extension, and the files are in use.
    const RecordFile other(realPathOf(game_.c_str()));
    Hooks hooks;
    hooks.recordWait = std::chrono::milliseconds(0);
    const Listing busy = chooseExtension(game_.native(), fs::path(".dat").native(), hooks);
    EXPECT_EQ(states(busy), std::vector<std::string>{"menu.dat: in use"});
  }
  EXPECT_EQ(openFolder(game_.native()).rows.size(), 2u);  // it was not kept
  fs::remove_all(dir_ / "state");
  writeBytes(dir_ / "state", Bytes(1, 'x'));
  const Listing chosen = chooseExtension(game_.native(), fs::path(".dat").native());
  EXPECT_EQ(chosen.extension, fs::path(".dat").native());
  EXPECT_EQ(states(chosen), std::vector<std::string>{"menu.dat: original"});
  EXPECT_EQ(openFolder(game_.native()).rows.size(), 2u);  // it was not kept
}

// A file that the game holds and one that holds no language blocks: each
// row says why it shows no language, and what a press could not do.
TEST_F(WindowModel, EachFileWithoutALanguageSaysWhy) {
  const Bytes image = buildImage(letterBlocks());
  writeBytes(game_ / "menu.dat", image);
  writeBytes(game_ / "held.dat", image);
  writeBytes(game_ / "notes.dat", Bytes(20, 'n'));
  const HeldFile game(game_ / "held.dat");
  Listing listing = chooseExtension(game_.native(), fs::path(".dat").native());
  EXPECT_EQ(states(listing), (std::vector<std::string>{"held.dat: in use", "menu.dat: original",
                                                       "notes.dat: not a game text file"}));
  listing = press(listing, Goal{Goal::kLanguage, 2});
  EXPECT_EQ(states(listing), (std::vector<std::string>{"held.dat: in use", "menu.dat: French",
                                                       "notes.dat: not a game text file"}));
  EXPECT_EQ(listing.summary, "1 of 2 files is French now; 1 is not. 1 left out: not a game text file.");
  EXPECT_EQ(listing.rows[0].note, "the game has it open: close the game and try again.");
  EXPECT_EQ(listing.rows[2].note, "not a game text file: it does not hold ten language blocks.");
  EXPECT_EQ(readBytes(game_ / "held.dat"), image);
  EXPECT_EQ(readBytes(game_ / "notes.dat"), Bytes(20, 'n'));
}

// A file whose original the record cannot tell, and one that a cut-short
// run left without a flag, each say so in the table.
TEST_F(WindowModel, AFileWhoseOriginalIsNotKnownSaysSo) {
  const Blocks blocks = letterBlocks();
  const Bytes image = buildImage(blocks);
  writeBytes(game_ / "menu.dat", image);
  Listing listing = openFolder(game_.native());
  writeBytes(game_ / "menu.dat", withFlag(image, kChainStart, blocks[2].flag));  // fr cut short
  writeBytes(game_ / "story.dat", image);
  for (const fs::path& file : recordsIn(dir_ / "state")) {
    Bytes record = readBytes(file);
    record.pop_back();  // cut short: kept, and files it does not hold left alone
    writeBytes(file, record);
  }
  listing = openFolder(game_.native());
  EXPECT_EQ(states(listing), (std::vector<std::string>{"menu.dat: a flag lost", "story.dat: original not known"}));
  // An extension chosen then is used, and the record kept as it is: every
  // file in the records' folder.
  const fs::path records = dir_ / "state" / "langswap" / "records";
  std::vector<Bytes> kept;
  for (const auto& entry : fs::directory_iterator(records)) kept.push_back(readBytes(entry.path()));
  EXPECT_EQ(chooseExtension(game_.native(), fs::path(".dat").native()).rows.size(), 2u);
  std::vector<Bytes> after;
  for (const auto& entry : fs::directory_iterator(records)) after.push_back(readBytes(entry.path()));
  EXPECT_EQ(after, kept);
  EXPECT_EQ(listing.rows[0].note,
            "a run on it was cut short where no journal could be kept, and one of its flags was lost: choose "
            "Original to put it back.");
}

// A folder with no game text file says so, with the extension it looked
// for where one is given.
TEST_F(WindowModel, AnEmptyFolderSaysWhatToDo) {
  writeBytes(game_ / "readme.txt", Bytes(20, 'r'));
  EXPECT_EQ(openFolder(game_.native()).summary,
            "No game text file is in this folder or the folders in it: choose the game's folder.");
  const Listing chosen = chooseExtension(game_.native(), fs::path(".dat").native());
  EXPECT_TRUE(chosen.rows.empty());
  EXPECT_EQ(chosen.summary,
            "No game text file ending in .dat is in this folder or the folders in it: choose the game's folder, "
            "or change the extension.");
}

// A press with another extension typed than the listing's works on the
// files of the typed one, never on the old listing, and remembers it.
TEST_F(WindowModel, APressTakesTheExtensionAsTyped) {
  const Bytes image = buildImage(letterBlocks());
  writeBytes(game_ / "menu.dat", image);
  writeBytes(game_ / "menu.bak", image);
  const Listing listing = openFolder(game_.native());
  ASSERT_EQ(listing.rows.size(), 2u);
  const Listing pressed = pressWith(listing, fs::path(".dat").native(), Goal{Goal::kLanguage, 2});
  EXPECT_EQ(states(pressed), std::vector<std::string>{"menu.dat: French"});
  EXPECT_EQ(pressed.extension, fs::path(".dat").native());
  EXPECT_EQ(readBytes(game_ / "menu.bak"), image);
  EXPECT_EQ(readBytes(game_ / "menu.dat"), swapHeads(image, letterBlocks(), 2));
  EXPECT_EQ(openFolder(game_.native()).extension, fs::path(".dat").native());
  // The same extension: the listing as it is.
  EXPECT_EQ(states(pressWith(pressed, pressed.extension, Goal{Goal::kOriginal, 0})),
            std::vector<std::string>{"menu.dat: original"});
}

// Below the table, a row's note in full with its file's name: the row
// chosen, else the first that says what to do about a failure.
TEST_F(WindowModel, TheRowsNoteIsShownInFull) {
  Listing listing;
  listing.rows = {{Path(), "a.dat", "French", "French now.", false},
                  {Path(), "b.dat", "in use", "the game has it open: close the game and try again", true},
                  {Path(), "c.dat", "original", "", false}};
  EXPECT_EQ(rowNoteOf(listing, std::nullopt), "b.dat: the game has it open: close the game and try again");
  EXPECT_EQ(rowNoteOf(listing, 0), "a.dat: French now.");
  EXPECT_EQ(rowNoteOf(listing, 2), "c.dat: original.");
  EXPECT_EQ(rowNoteOf(listing, 3), "b.dat: the game has it open: close the game and try again");
  listing.rows[1].advice = false;
  EXPECT_EQ(rowNoteOf(listing, std::nullopt), "");
}

#if !defined(_WIN32)
// A file that another process holds open (the game) is read and left as it
// is: its row says which language it is still in, and why.
TEST_F(WindowModel, AHeldFileSaysWhichLanguageItIsStillIn) {
  const Bytes image = buildImage(letterBlocks());
  writeBytes(game_ / "held.dat", image);
  writeBytes(game_ / "menu.dat", image);
  Listing listing = openFolder(game_.native());
  // A child holds it open until its pipe is closed: another process.
  int ready[2];
  int hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(hold[1]);
    close(ready[0]);
    const int fd = open((game_ / "held.dat").c_str(), O_RDONLY);
    char byte = fd >= 0 ? 'y' : 'n';
    static_cast<void>(write(ready[1], &byte, 1));
    static_cast<void>(read(hold[0], &byte, 1));
    _exit(0);
  }
  close(hold[0]);
  close(ready[1]);
  char opened = 0;
  ASSERT_EQ(read(ready[0], &opened, 1), 1);
  close(ready[0]);
  EXPECT_EQ(opened, 'y');
  listing = press(listing, Goal{Goal::kLanguage, 2});
  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(states(listing), (std::vector<std::string>{"held.dat: original", "menu.dat: French"}));
  EXPECT_EQ(listing.rows[0].note, "still original: the game has it open: close the game and try again.");
  EXPECT_EQ(readBytes(game_ / "held.dat"), image);
}
#endif

}  // namespace
}  // namespace langswap::test
