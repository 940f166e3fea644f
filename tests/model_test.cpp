#include "window/model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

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
  EXPECT_EQ(listing.rows[0].note, "the game has it open: close the game and try again");
  EXPECT_EQ(listing.rows[2].note, "not a game text file: it does not hold ten language blocks");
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
            "Original to put it back");
}

}  // namespace
}  // namespace langswap::test
