#include "players/batch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/folder.hpp"
#include "players/record.hpp"
#include "players/words.hpp"
#include "testsupport/files.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

FlagTable flagsOf(const Blocks& blocks) {
  FlagTable flags;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) flags[k] = blocks[k].flag;
  return flags;
}

// A game folder and the user's state folder, in a temporary folder of the
// test's own.
class Batch : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "game"); }

  fs::path game() const { return fs::canonical(dir_ / "game"); }

  // Records `flags` as the original of the game's file `name`.
  void record(const std::string& name, const FlagTable& flags) {
    RecordFile file(realPathOf(game().c_str()));  // the folder as the batch knows it
    file.record().files.push_back({fs::path(name).native(), flags});
    ASSERT_TRUE(file.save());
  }

  const Blocks blocks_ = letterBlocks();
  const Bytes original_ = buildImage(blocks_);
  const TestFolder folder_{"batch"};
  const fs::path dir_ = folder_.path();
};

// Each state a file can be in, with its record, brought to French and to its
// original: the file's bytes after, its state, and what its line says.
TEST_F(Batch, SetsEveryStateToTheLanguageAndBackToTheOriginal) {
  const Bytes french = swapHeads(original_, blocks_, 2);
  const Bytes korean = swapHeads(original_, blocks_, 8);
  // ko, then fr: block 0 holds fr's flag, block 2 ko's, block 8 block 0's.
  Bytes mixedFile = withFlag(original_, kChainStart, blocks_[2].flag);
  mixedFile = withFlag(mixedFile, blockStart(blocks_, 2), blocks_[8].flag);
  mixedFile = withFlag(mixedFile, blockStart(blocks_, 8), blocks_[0].flag);
  const struct {
    std::string name;
    Bytes file;
    bool recorded;           // the original flags recorded
    FileState before;
    bool firstMet;
  } cases[] = {
      {"original", original_, true, {FileState::kOriginal, 0}, false},
      {"French", french, true, {FileState::kLanguage, 2}, false},
      {"Korean", korean, true, {FileState::kLanguage, 8}, false},
      {"ko, then fr", mixedFile, true, {FileState::kMixed, 0}, false},
      {"never met", original_, false, {FileState::kOriginal, 0}, true},
  };
  for (const auto& c : cases) {
    for (const Goal goal : {Goal{Goal::kLanguage, 2}, Goal{Goal::kOriginal, 0}}) {
      SCOPED_TRACE(c.name + (goal.kind == Goal::kLanguage ? ", set French" : ", set original"));
      fs::remove_all(dir_ / "state" / "langswap");  // the records; the user's folder stays
      const fs::path file = game() / "menu.dat";
      writeBytes(file, c.file);
      if (c.recorded) record("menu.dat", flagsOf(blocks_));
      const BatchResult status = runBatch({file.native()}, Goal{Goal::kStatus, 0});
      ASSERT_EQ(status.files.size(), 1u);
      EXPECT_EQ(status.files[0].state, c.before);
      EXPECT_EQ(status.files[0].firstMet, c.firstMet);
      const BatchResult result = runBatch({file.native()}, goal);
      const Bytes& expected = goal.kind == Goal::kLanguage ? french : original_;
      EXPECT_TRUE(readBytes(file) == expected) << lineOf(result.files[0], goal);
      EXPECT_TRUE(reached(result.files[0], goal)) << lineOf(result.files[0], goal);
      EXPECT_EQ(result.files[0].switched, c.file != expected);
    }
  }
}

// A game update that puts the original flags back: original again. One
// with other flags: another file, met anew.
TEST_F(Batch, AGameUpdateIsSeenForWhatItIs) {
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  ASSERT_TRUE(reached(runBatch({file.native()}, Goal{Goal::kLanguage, 8}).files[0], Goal{Goal::kLanguage, 8}));
  writeBytes(file, original_);  // the update
  EXPECT_EQ(runBatch({file.native()}, Goal{Goal::kStatus, 0}).files[0].state, (FileState{FileState::kOriginal, 0}));
  Blocks updated = letterBlocks();
  updated[3].flag = flagOf('u');
  writeBytes(file, buildImage(updated));
  const BatchResult result = runBatch({file.native()}, Goal{Goal::kLanguage, 3});
  EXPECT_TRUE(result.files[0].firstMet);
  EXPECT_TRUE(readBytes(file) == swapHeads(buildImage(updated), updated, 3));
}

// What cannot be brought anywhere is said, and nothing is changed: a file
// that is no game text file, and a record torn on the disk, which is not
// trusted (the file is taken as it is).
TEST_F(Batch, RefusesWhatItCannotTrust) {
  const fs::path text = game() / "notes.txt";
  writeBytes(text, Bytes(100, 'n'));
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  runBatch({file.native()}, Goal{Goal::kStatus, 0});
  for (const auto& entry : fs::directory_iterator(dir_ / "state" / "langswap" / "records")) {
    if (entry.path().extension() == ".record") writeBytes(entry.path(), Bytes(40, 'x'));
  }
  const BatchResult result = runBatch({text.native(), file.native()}, Goal{Goal::kLanguage, 2});
  EXPECT_EQ(result.files[0].failure, Failure::kNotGameFile);
  EXPECT_EQ(readBytes(text), Bytes(100, 'n'));
  EXPECT_EQ(result.corruptRecords.size(), 1u);
  EXPECT_TRUE(result.files[1].firstMet);
  EXPECT_TRUE(readBytes(file) == swapHeads(original_, blocks_, 2));
  EXPECT_EQ(summaryOf(result, Goal{Goal::kLanguage, 2}), "1 of 2 files is French now; 1 is not.");
  EXPECT_EQ(lineOf(result.files[0], Goal{Goal::kLanguage, 2}),
            "notes.txt: not a game text file: it does not hold ten language blocks.");
  EXPECT_EQ(noticesOf(result),
            "1 file was met for the first time: the languages it was in then are kept as its original.\n"
            "The record of the folder game was damaged and was not trusted: its files were taken as "
            "original.\n");
}

// A file whose original cannot be kept (no user's folder to keep records
// in) is not changed: its original would be lost. Nor is one whose folder's
// record another front end holds past the wait.
TEST_F(Batch, NeverChangesAFileWhoseOriginalIsNotKept) {
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  const Goal french{Goal::kLanguage, 2};
  {
    const RecordFile other(realPathOf(game().c_str()));
    ASSERT_EQ(other.opened(), RecordFile::Opened::kNew);
    Hooks hooks;
    hooks.recordWait = std::chrono::milliseconds(0);
    const BatchResult result = runBatch({file.native()}, french, hooks);
    EXPECT_EQ(result.files[0].failure, Failure::kRecordBusy);
    EXPECT_EQ(lineOf(result.files[0], french),
              "menu.dat: another langswap window or menu is working on this folder: try again when it has "
              "finished.");
  }
  EXPECT_TRUE(readBytes(file) == original_);
  fs::remove_all(dir_ / "state");
  writeBytes(dir_ / "state", Bytes(1, 'x'));  // a file where the user's folder must be
  const BatchResult result = runBatch({file.native()}, french);
  EXPECT_EQ(result.files[0].failure, Failure::kNoRecord);
  EXPECT_EQ(lineOf(result.files[0], french),
            "menu.dat: still original: its original could not be recorded in your home folder, so it was "
            "not changed.");
  EXPECT_TRUE(readBytes(file) == original_);
}

// A file with copies of its flags where the exchange would write them too
// could not be brought back by its flags alone: it is not changed, and said
// so. The console still switches it.
TEST_F(Batch, NeverSwitchesAFileWhoseFlagsHaveCopiesInTheWay) {
  const Goal french{Goal::kLanguage, 2};
  Blocks ahead = blocks_;  // the exchange writes twice, the second time not at block 2
  ahead[1].body.insert(ahead[1].body.end(), blocks_[2].flag.begin(), blocks_[2].flag.end());
  Blocks after = blocks_;  // the exchange writes three times
  after[9].body.insert(after[9].body.end(), blocks_[0].flag.begin(), blocks_[0].flag.end());
  const std::pair<const char*, const Blocks&> cases[] = {{"ahead of its block", ahead},
                                                         {"after the blocks", after}};
  for (const auto& [name, blocks] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(dir_ / "state" / "langswap");
    const Bytes image = buildImage(blocks);
    const fs::path file = game() / "menu.dat";
    writeBytes(file, image);
    const BatchResult result = runBatch({file.native()}, french);
    EXPECT_EQ(result.files[0].failure, Failure::kFlagCopies);
    EXPECT_EQ(lineOf(result.files[0], french),
              "menu.dat: still original: it holds copies of its flags elsewhere, which a switch would "
              "change too, so it was not changed.");
    EXPECT_TRUE(readBytes(file) == image);
    EXPECT_EQ(switchLanguage(file.c_str(), 2).outcome, Outcome::kDone);
  }
}

// Another program that switches a file while the batch is under way (here,
// between the batch's look at the file and its switch) leaves it other than
// the switch meant: it is said so, and Original brings it back.
TEST_F(Batch, SaysWhenAnotherProgramChangedAFileMeanwhile) {
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  const Goal french{Goal::kLanguage, 2};
  Hooks hooks;
  hooks.stop = [&file] { return switchLanguage(file.c_str(), 8).outcome != Outcome::kDone; };
  const BatchResult result = runBatch({file.native()}, french, hooks);
  EXPECT_EQ(result.files[0].failure, Failure::kUnexpected);
  EXPECT_EQ(lineOf(result.files[0], french),
            "menu.dat: now mixed: another program changed it meanwhile, and it did not end as expected: "
            "choose Original to bring it back.");
  const Goal original{Goal::kOriginal, 0};
  const BatchResult back = runBatch({file.native()}, original);
  EXPECT_TRUE(reached(back.files[0], original)) << lineOf(back.files[0], original);
  EXPECT_TRUE(readBytes(file) == original_);
}

// A folder stands for its files: by an extension, any case; without one,
// those that hold the ten blocks. Not those of its folders.
TEST_F(Batch, AFolderStandsForItsGameFiles) {
  writeBytes(game() / "a.dat", original_);
  writeBytes(game() / "B.DAT", original_);
  writeBytes(game() / "a.dat_orig", original_);
  writeBytes(game() / "notes.txt", Bytes(10, 'n'));
  fs::create_directories(game() / "backup");
  writeBytes(game() / "backup" / "c.dat", original_);
  const auto names = [](const std::vector<Path>& paths) {
    std::vector<std::string> found;
    for (const Path& path : paths) found.push_back(nameOf(path));
    return found;
  };
  EXPECT_EQ(names(filesOf(game().native(), {".dat"})), (std::vector<std::string>{"B.DAT", "a.dat"}));
  EXPECT_EQ(names(filesOf(game().native(), {})), (std::vector<std::string>{"B.DAT", "a.dat", "a.dat_orig"}));
}

// A file's name as a player sees it: printable text as it is, whatever its
// script; a control character, each byte that is not UTF-8 (on Windows, an
// unpaired surrogate) and the backslash escaped, so that no name breaks its
// line or forges another's, nor an escape. Nothing here hangs on the locale:
// this program sets none, and runs in "C".
TEST(Words, AFilesNameIsShownWithWhatCouldForgeALineEscaped) {
  const auto native = [](std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())).native(); };
  std::vector<std::pair<Path, std::string>> cases = {
      {native("menu.dat"), "menu.dat"},
      {native("game/M\xc3\xa9nu \xed\x95\x9c \xf0\x9f\x98\x80.dat"), "M\xc3\xa9nu \xed\x95\x9c \xf0\x9f\x98\x80.dat"},
      {native("a.dat: French.\nb.dat"), "a.dat: French.\\nb.dat"},
      {native("tab\there\rcr"), "tab\\there\\rcr"},
      {native("\x01\x1f\x7f"), "\\x01\\x1F\\x7F"},
      {native("\xc2\x80\xc2\x85\xc2\x9f \xc2\xa0"), "\\u0080\\u0085\\u009F \xc2\xa0"},  // C1; a no-break space
  };
#if defined(_WIN32)
  const std::pair<Path, std::string> own[] = {
      {L"\xD800.dat", "\\uD800.dat"},
      {L"a\xDFFF", "a\\uDFFF"},
      {L"\xDC00\xD83D", "\\uDC00\\uD83D"},
      {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},
  };
#else
  const std::pair<Path, std::string> own[] = {
      {"back\\slash\\n", "back\\\\slash\\\\n"},
      {"\xff.dat", "\\xFF.dat"},
      {"\x80\xbf", "\\x80\\xBF"},
      {"a\xc3", "a\\xC3"},
      {"\xe2\x82(", "\\xE2\\x82("},
      {"\xc0\xaf\xe0\x9f\xbf\xf0\x8f\xbf\xbf", "\\xC0\\xAF\\xE0\\x9F\\xBF\\xF0\\x8F\\xBF\\xBF"},  // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                  // a surrogate
      {"\xf4\x90\x80\x80\xf5", "\\xF4\\x90\\x80\\x80\\xF5"},  // past U+10FFFF
      {"\xe0\xa0\x80\xed\x9f\xbf\xf4\x8f\xbf\xbf", "\xe0\xa0\x80\xed\x9f\xbf\xf4\x8f\xbf\xbf"},
  };
#endif
  for (const auto& row : own) cases.push_back(row);
  for (const auto& [name, shown] : cases) EXPECT_EQ(nameOf(name), shown);
}

}  // namespace
}  // namespace langswap::test
