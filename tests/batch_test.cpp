#include "players/batch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/folder.hpp"
#include "engine/journal.hpp"
#include "players/game.hpp"
#include "players/record.hpp"
#include "players/words.hpp"
#include "testsupport/files.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

// A game folder and the user's state folder, in a temporary folder of the
// test's own.
class Batch : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "game"); }

  fs::path game() const { return fs::canonical(dir_ / "game"); }

  // Records `flags` as the original of the game's file `name`.
  void record(const std::string& name, const FlagTable& flags) {
    RecordFile file(realPathOf(game().c_str()));  // the folder as the batch knows it
    file.record().files.insert_or_assign(fs::path(name).native(), flags);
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

// A file that is no game text file is said, and left as it is.
TEST_F(Batch, RefusesWhatIsNoGameFile) {
  const fs::path text = game() / "notes.txt";
  writeBytes(text, Bytes(100, 'n'));
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  const BatchResult result = runBatch({text.native(), file.native()}, Goal{Goal::kLanguage, 2});
  EXPECT_EQ(result.files[0].failure, Failure::kNotGameFile);
  EXPECT_EQ(readBytes(text), Bytes(100, 'n'));
  EXPECT_TRUE(readBytes(file) == swapHeads(original_, blocks_, 2));
  EXPECT_EQ(summaryOf(result, Goal{Goal::kLanguage, 2}), "The file is French now. 1 left out: not a game text file.");
  EXPECT_EQ(lineOf(result.files[0], Goal{Goal::kLanguage, 2}),
            "notes.txt: not a game text file: it does not hold ten language blocks.");
}

// A record that cannot be trusted whole is kept byte for byte, even by a
// look, and said; what is whole in it is used, and a file it holds nothing
// for is left as it is, never taken as original.
TEST_F(Batch, NeverWritesOverARecordItCannotTrust) {
  const fs::path menu = game() / "menu.dat";
  const fs::path story = game() / "story.dat";
  const Bytes french = swapHeads(original_, blocks_, 2);
  writeBytes(menu, original_);
  writeBytes(story, original_);
  ASSERT_TRUE(reached(runBatch({menu.native(), story.native()}, Goal{Goal::kLanguage, 2}).files[1],
                      Goal{Goal::kLanguage, 2}));
  ASSERT_EQ(recordsIn(dir_ / "state").size(), 1u);
  const fs::path saved = recordsIn(dir_ / "state").front();
  const Bytes whole = readBytes(saved);
  // story.dat's entry is the last file section: a byte of its flags changed.
  Bytes damaged = whole;
  damaged[damaged.size() - 30] ^= 0x10;
  Bytes newer = whole;
  newer[8] = 9;  // a version to come, its header's check made right
  const std::uint32_t check = crc32Of(newer.data(), 12);
  for (int i = 0; i < 4; ++i) newer[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(check >> (8 * i));
  const Goal status{Goal::kStatus, 0};
  const Goal original{Goal::kOriginal, 0};
  const struct {
    const char* what;
    Bytes bytes;
    bool menuKnown;
    bool storyKnown;
    std::string notice;
  } cases[] = {
      {"damaged", damaged, true, false,
       "The record of the originals of the folder game is damaged: what is whole in it is used, and files it "
       "holds nothing for were left as they are. It is kept as it is, in " + saved.string() + ".\n"
       "To start again, move that file away: the languages the files are in then become their originals.\n"},
      {"newer", newer, true, true,
       "The record of the originals of the folder game was written by a newer langswap: what this one knows of "
       "it is used, and files it holds nothing for were left as they are. Use the newer langswap.\n"},
      {"another folder's", Bytes(), false, false,
       "The record of the originals of the folder game is damaged: what is whole in it is used, and files it "
       "holds nothing for were left as they are. It is kept as it is, in " + saved.string() + ".\n"
       "To start again, move that file away: the languages the files are in then become their originals.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(menu, french);
    writeBytes(story, french);
    Bytes bytes = c.bytes;
    if (bytes.empty()) {
      // The record of another folder, at this folder's name.
      RecordFile other(realPathOf((dir_ / "elsewhere").c_str()));
      // It holds another original for menu.dat: never taken for this one's.
      other.record().files.insert_or_assign(fs::path("menu.dat").native(), afterSwitch(flagsOf(blocks_), 8));
      ASSERT_TRUE(other.save());
      for (const fs::path& record : recordsIn(dir_ / "state")) {
        if (record != saved) {
          bytes = readBytes(record);
          fs::remove(record);
        }
      }
    }
    writeBytes(saved, bytes);
    for (const Goal goal : {status, original}) {
      const BatchResult result = runBatch({menu.native(), story.native()}, goal);
      EXPECT_EQ(readBytes(saved), bytes) << "the record was written over";
      EXPECT_EQ(noticesOf(result), c.notice);
      EXPECT_EQ(reached(result.files[0], goal), c.menuKnown) << lineOf(result.files[0], goal);
      EXPECT_EQ(reached(result.files[1], goal), c.storyKnown) << lineOf(result.files[1], goal);
      if (!c.storyKnown) {
        EXPECT_EQ(lineOf(result.files[1], goal),
                  "story.dat: the record of its original is damaged or cannot be read, so its language is "
                  "not known: it was left as it is.");
      }
    }
    EXPECT_TRUE(readBytes(menu) == (c.menuKnown ? original_ : french));
    EXPECT_TRUE(readBytes(story) == (c.storyKnown ? original_ : french));
  }
  // A file it holds, changed as a game update changes it: not recorded anew
  // over the damage, and left as it is.
  writeBytes(saved, damaged);
  Blocks updated = letterBlocks();
  updated[2].flag = flagOf('u');
  writeBytes(menu, buildImage(updated));
  const BatchResult update = runBatch({menu.native()}, status);
  EXPECT_EQ(update.files[0].failure, Failure::kRecordDamaged);
  EXPECT_EQ(readBytes(saved), damaged);
  // Moved away, as the notice says: the files are met anew.
  fs::rename(saved, dir_ / "kept.lsrecord");
  const BatchResult again = runBatch({story.native()}, status);
  EXPECT_TRUE(again.files[0].firstMet);
  EXPECT_TRUE(again.records.empty());
}

// A record of the first format is read and carried over under the new
// name; the first one is never written again.
TEST_F(Batch, CarriesARecordOfTheFirstFormatOver) {
  const fs::path file = game() / "menu.dat";
  writeBytes(file, swapHeads(original_, blocks_, 2));
  const Path folder = realPathOf(game().c_str());
  Bytes first(kFirstRecordMagic.begin(), kFirstRecordMagic.end());
  const auto number = [&first](std::size_t value) {
    for (int i = 0; i < 4; ++i) first.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  const auto text = [&](const Path& chars) {
    number(chars.size());
    for (const PathChar c : chars) {
      for (std::size_t i = 0; i < sizeof(PathChar); ++i) {
        first.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> (8 * i)));
      }
    }
  };
  text(folder);
  number(0);  // no extension
  number(1);
  text(fs::path("menu.dat").native());
  for (const Flag& flag : flagsOf(blocks_)) first.insert(first.end(), flag.begin(), flag.end());
  number(crc32Of(first.data(), first.size()));
  const fs::path records = dir_ / "state" / "langswap" / "records";
  fs::create_directories(records);
  const fs::path before = recordPathOf(records.native(), folder, true);
  writeBytes(before, first);
  const Goal original{Goal::kOriginal, 0};
  const BatchResult result = runBatch({file.native()}, original);
  EXPECT_TRUE(reached(result.files[0], original)) << lineOf(result.files[0], original);
  EXPECT_FALSE(result.files[0].firstMet);
  EXPECT_TRUE(readBytes(file) == original_);
  EXPECT_EQ(readBytes(before), first);
  EXPECT_TRUE(fs::exists(recordPathOf(records.native(), folder)));
  // One of another folder at a folder's name is not that folder's.
  fs::create_directories(dir_ / "other");
  const Path other = realPathOf((dir_ / "other").c_str());
  writeBytes(recordPathOf(records.native(), other, true), first);
  RecordFile copied(other);
  EXPECT_EQ(copied.opened(), RecordFile::Opened::kDamaged);
  EXPECT_TRUE(copied.record().files.empty());
}

// A folder's record moved aside, to start again, is not read as another
// folder's: not even where it stays among the records, under another name.
TEST_F(Batch, ARecordMovedAsideStartsItsFolderAgain) {
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  ASSERT_TRUE(reached(runBatch({file.native()}, Goal{Goal::kLanguage, 2}).files[0], Goal{Goal::kLanguage, 2}));
  ASSERT_EQ(recordsIn(dir_ / "state").size(), 1u);
  const fs::path record = recordsIn(dir_ / "state").front();
  fs::rename(record, record.parent_path() / "aside.lsrecord");
  const BatchResult again = runBatch({file.native()}, Goal{Goal::kStatus, 0});
  EXPECT_TRUE(again.files[0].firstMet);
  EXPECT_TRUE(again.files[0].foundIn.empty());
  EXPECT_EQ(again.files[0].state, (FileState{FileState::kOriginal, 0}));
}

// Something at the record's name that cannot be read (a link) is never
// taken for no record: it is kept, said, and nothing is changed.
TEST_F(Batch, AnUnreadableRecordIsKeptAndSaid) {
#if defined(_WIN32)
  GTEST_SKIP() << "a symbolic link needs a privilege on Windows";
#endif
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  runBatch({file.native()}, Goal{Goal::kLanguage, 2});
  for (const fs::path& record : recordsIn(dir_ / "state")) {
    fs::rename(record, dir_ / "aside");
    fs::create_symlink(dir_ / "aside", record);
  }
  const BatchResult result = runBatch({file.native()}, Goal{Goal::kOriginal, 0});
  ASSERT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.records[0].kind, RecordNotice::kUnreadable);
  EXPECT_EQ(result.files[0].failure, Failure::kRecordDamaged);
  EXPECT_TRUE(readBytes(file) == swapHeads(original_, blocks_, 2));
  EXPECT_TRUE(fs::is_symlink(result.records[0].file));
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

// A French file whose way to Korean, back through the original, passes a
// switch that would write a copy of the original's flag of block 0 (in
// block 9's body): the whole move is refused, nothing written, and the file
// is still French.
TEST_F(Batch, NeverBeginsAMoveThatASwitchOnTheWayWouldRefuse) {
  Blocks copies = blocks_;
  copies[9].body.assign(blocks_[0].flag.begin(), blocks_[0].flag.end());
  std::swap(copies[0].flag, copies[2].flag);  // French
  const Bytes french = buildImage(copies);
  const fs::path file = game() / "menu.dat";
  writeBytes(file, french);
  record("menu.dat", afterSwitch(flagsOf(copies), 2));
  const Goal korean{Goal::kLanguage, 8};
  const BatchResult result = runBatch({file.native()}, korean);
  EXPECT_EQ(result.files[0].failure, Failure::kFlagCopies);
  EXPECT_FALSE(result.files[0].switched);
  EXPECT_EQ(lineOf(result.files[0], korean),
            "menu.dat: still French: it holds copies of its flags elsewhere, which a switch would change too, so "
            "it was not changed.");
  EXPECT_TRUE(readBytes(file) == french);
}

// A file changed or replaced after the batch read it is met again as it is
// now, never switched from the stale read: another program's switch
// between the look and the switch, a game update renamed over it there,
// and one renamed over it just after the batch's last write.
TEST_F(Batch, AFileChangedOrReplacedMeanwhileIsMetAsItIsNow) {
  const fs::path file = game() / "menu.dat";
  const fs::path update = game() / "update.tmp";
  Blocks updated = letterBlocks();
  updated[2].flag = flagOf('u');
  const Bytes fresh = buildImage(updated);
  const Goal french{Goal::kLanguage, 2};
  const std::function<void()> korean = [&] { ASSERT_EQ(switchLanguage(file.c_str(), 8).outcome, Outcome::kDone); };
  const std::function<void()> renamed = [&] {
    writeBytes(update, fresh);
    fs::rename(update, file);
  };
  const struct {
    const char* what;
    const std::function<void()>& act;
    bool afterWrite;
    Bytes expected;
    bool firstMet;
  } cases[] = {
      {"switched by another program", korean, false, swapHeads(original_, blocks_, 2), false},
      {"an update renamed over it", renamed, false, swapHeads(fresh, updated, 2), true},
      {"an update renamed over it after the write", renamed, true, swapHeads(fresh, updated, 2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "state" / "langswap");
    writeBytes(file, original_);
    ASSERT_TRUE(runBatch({file.native()}, Goal{Goal::kStatus, 0}).files[0].firstMet);
    Hooks hooks;
    bool acted = false;
    const auto once = [&] {
      if (!acted) c.act();
      acted = true;
    };
    if (c.afterWrite) {
      hooks.switched = [&](const Path&) { once(); };
    } else {
      hooks.stop = [&] {
        once();
        return false;
      };
    }
    const BatchResult result = runBatch({file.native()}, french, hooks);
    EXPECT_TRUE(reached(result.files[0], french)) << lineOf(result.files[0], french);
    EXPECT_EQ(result.files[0].firstMet, c.firstMet);
    EXPECT_TRUE(readBytes(file) == c.expected);
    const Goal original{Goal::kOriginal, 0};
    EXPECT_TRUE(reached(runBatch({file.native()}, original).files[0], original));
    EXPECT_TRUE(readBytes(file) == (c.firstMet ? fresh : original_));
  }
  // A program that changes the file after each of the batch's switches: met
  // again a few times, then said; Original brings it back.
  fs::remove_all(dir_ / "state" / "langswap");
  writeBytes(file, original_);
  Hooks hooks;
  int changes = 0;
  hooks.switched = [&](const Path&) {
    ++changes;
    korean();
  };
  const BatchResult result = runBatch({file.native()}, french, hooks);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(result.files[0].failure, Failure::kUnexpected);
  EXPECT_EQ(lineOf(result.files[0], french),
            "menu.dat: another program changed it meanwhile, and it did not end as expected: choose Original "
            "to bring it back.");
  const Goal original{Goal::kOriginal, 0};
  EXPECT_TRUE(reached(runBatch({file.native()}, original).files[0], original));
  EXPECT_TRUE(readBytes(file) == original_);
}

// The files of a piece are each checked, then written together: one that
// another program changes after its check, while the others are checked,
// is not written from the check's read, and is met again as it is now:
// switched to Korean, it is set; given copies of its flags in the way, it
// is refused as such a file is; another file now, whose original cannot be
// recorded, it is left. The program here writes without a lock, as a game's
// updater may, and its write is given another time of change, as the
// system gives one a tick later.
TEST_F(Batch, AFileChangedWhileItsPieceIsCheckedIsMetAgain) {
  const Goal french{Goal::kLanguage, 2};
  const Bytes frenchFile = swapHeads(original_, blocks_, 2);
  Blocks ahead = blocks_;  // the exchange writes twice, the second time not at block 2
  ahead[1].body.insert(ahead[1].body.end(), blocks_[2].flag.begin(), blocks_[2].flag.end());
  Blocks updated = letterBlocks();
  updated[2].flag = flagOf('u');
  const fs::path state = dir_ / "state";
  const struct {
    const char* what;
    Bytes now;                   // what the other program writes
    bool recordGone = false;     // and it takes away the user's state folder
    Failure failure = Failure::kNone;
  } cases[] = {
      {"switched to Korean", swapHeads(original_, blocks_, 8)},
      {"given copies of its flags in the way", buildImage(ahead), false, Failure::kFlagCopies},
#if !defined(_WIN32)  // a folder of open files stays on Windows
      {"another file, where no record can be kept", buildImage(updated), true, Failure::kNoRecord},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(state);
    fs::create_directories(state);  // as the user's folder stands
    std::vector<fs::path> files;
    std::vector<Path> given;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      files.push_back(game() / name);
      writeBytes(files.back(), original_);
      given.push_back(files.back().native());
    }
    // The pieces are a.dat, then b.dat and c.dat: the batch asks whether to
    // stop before each file is begun, the third time once b.dat is checked.
    Hooks hooks;
    int asked = 0;
    hooks.stop = [&] {
      if (++asked == 3) {
        writeBytes(files[1], c.now);
        fs::last_write_time(files[1], fs::last_write_time(files[1]) + std::chrono::seconds(10));
        if (c.recordGone) {
          fs::remove_all(state);
          writeBytes(state, Bytes(1, 'x'));
        }
      }
      return false;
    };
    const BatchResult result = runBatch(given, french, hooks);
    ASSERT_GE(asked, 3);
    for (const std::size_t i : {0u, 2u}) {
      EXPECT_TRUE(reached(result.files[i], french)) << lineOf(result.files[i], french);
      EXPECT_TRUE(readBytes(files[i]) == frenchFile);
    }
    EXPECT_EQ(result.files[1].failure, c.failure) << lineOf(result.files[1], french);
    EXPECT_TRUE(readBytes(files[1]) == (c.failure == Failure::kNone ? frenchFile : c.now));
    EXPECT_FALSE(fs::exists(game() / ".langswap-batch-journal"));
    if (c.recordGone) continue;
    const Goal original{Goal::kOriginal, 0};
    EXPECT_TRUE(reached(runBatch({given[1]}, original).files[0], original));
    EXPECT_TRUE(readBytes(files[1]) == (c.failure == Failure::kNone ? original_ : c.now));
  }
}

// A stop asked for ends the batch between two files: those after it stay
// as they are, whether it comes at a file that needs no change or before
// a file of a piece is begun.
TEST_F(Batch, AStopLeavesTheFilesAfterItAsTheyAre) {
  const Goal french{Goal::kLanguage, 2};
  const Bytes frenchFile = swapHeads(original_, blocks_, 2);
  // a.dat is French already; b.dat and c.dat go in pieces of one and two.
  for (const int stopAt : {1, 2, 3, 4}) {
    SCOPED_TRACE("a stop at the batch's ask " + std::to_string(stopAt));
    fs::remove_all(dir_ / "state" / "langswap");
    std::vector<fs::path> files;
    std::vector<Path> given;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      files.push_back(game() / name);
      writeBytes(files.back(), files.size() == 1 ? frenchFile : original_);
      given.push_back(files.back().native());
    }
    record("a.dat", flagsOf(blocks_));
    Hooks hooks;
    int asked = 0;
    hooks.stop = [&] { return ++asked == stopAt; };
    const BatchResult result = runBatch(given, french, hooks);
    EXPECT_EQ(result.stopped, stopAt <= 3);
    // Asked at a.dat, then before b.dat, then before c.dat.
    const int set = std::clamp(stopAt - 2, 0, 2);
    for (std::size_t i = 1; i < files.size(); ++i) {
      EXPECT_TRUE(readBytes(files[i]) == (static_cast<int>(i) <= set ? frenchFile : original_)) << files[i];
    }
    EXPECT_TRUE(readBytes(files[0]) == frenchFile);
  }
}

// A game moved, renamed or copied: each file's original follows it, found
// in the record of the folder it was in, and said; two folders that hold
// different originals for it are said, and nothing is changed.
TEST_F(Batch, AFilesOriginalFollowsTheGame) {
  const Goal french{Goal::kLanguage, 2};
  const Goal original{Goal::kOriginal, 0};
  const Bytes frenchFile = swapHeads(original_, blocks_, 2);
  writeBytes(game() / "menu.dat", original_);
  ASSERT_TRUE(reached(runBatch({(game() / "menu.dat").native()}, french).files[0], french));
  fs::rename(dir_ / "game", dir_ / "moved");
  const fs::path moved = fs::canonical(dir_ / "moved") / "menu.dat";
  const BatchResult status = runBatch({moved.native()}, Goal{Goal::kStatus, 0});
  EXPECT_EQ(status.files[0].state, (FileState{FileState::kLanguage, 2}));
  EXPECT_FALSE(status.files[0].firstMet);
  EXPECT_EQ(lineOf(status.files[0], Goal{Goal::kStatus, 0}),
            "menu.dat: French. (Its original was found in the record of " + (dir_ / "game").string() + ".)");
  // A copy elsewhere whose original is another arrangement of the same
  // flags: which one is meant cannot be told.
  fs::create_directories(dir_ / "copy");
  writeBytes(dir_ / "copy" / "menu.dat", frenchFile);
  {
    RecordFile other(realPathOf(fs::canonical(dir_ / "copy").c_str()));
    other.record().files.insert_or_assign(fs::path("menu.dat").native(), afterSwitch(flagsOf(blocks_), 8));
    ASSERT_TRUE(other.save());
  }
  fs::create_directories(dir_ / "third");
  writeBytes(dir_ / "third" / "menu.dat", frenchFile);
  const fs::path third = fs::canonical(dir_ / "third") / "menu.dat";
  const BatchResult unsure = runBatch({third.native()}, original);
  EXPECT_EQ(unsure.files[0].failure, Failure::kAmbiguous);
  EXPECT_TRUE(readBytes(third) == frenchFile);
  // The moved game had its original copied into its own record: found
  // there from now on, and brought back.
  const BatchResult back = runBatch({moved.native()}, original);
  EXPECT_TRUE(reached(back.files[0], original)) << lineOf(back.files[0], original);
  EXPECT_TRUE(back.files[0].foundIn.empty());
  EXPECT_TRUE(readBytes(moved) == original_);
  // Moved once more, the copy's record gone: both folders it was in hold its
  // original, which is one.
  fs::remove(recordPathOf((dir_ / "state" / "langswap" / "records").native(),
                          realPathOf(fs::canonical(dir_ / "copy").c_str())));
  ASSERT_TRUE(reached(runBatch({moved.native()}, french).files[0], french));
  fs::rename(dir_ / "moved", dir_ / "again");
  const fs::path again = fs::canonical(dir_ / "again") / "menu.dat";
  const BatchResult found = runBatch({again.native()}, original);
  EXPECT_TRUE(reached(found.files[0], original)) << lineOf(found.files[0], original);
  EXPECT_FALSE(found.files[0].foundIn.empty());
  EXPECT_TRUE(readBytes(again) == original_);
}

// One file, one result, whatever names it is given by: the same path twice,
// a link to it, its folder through a link, a second name in another folder.
TEST_F(Batch, TheSameFileGivenTwiceIsSetOnce) {
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  fs::create_directories(dir_ / "mods");
  fs::create_hard_link(file, dir_ / "mods" / "menu.dat");
  std::vector<Path> paths = {file.native(), file.native()};
#if !defined(_WIN32)  // where a symbolic link needs no privilege
  fs::create_symlink(file, dir_ / "link.dat");
  fs::create_directory_symlink(game(), dir_ / "linked");
  paths.push_back((dir_ / "link.dat").native());
  paths.push_back((dir_ / "linked" / "menu.dat").native());
#endif
  paths.push_back((dir_ / "mods" / "menu.dat").native());
  const Goal french{Goal::kLanguage, 2};
  const BatchResult result = runBatch(paths, french);
  EXPECT_TRUE(readBytes(file) == swapHeads(original_, blocks_, 2));
  EXPECT_EQ(summaryOf(result, french), "The file is French now.");
  ASSERT_EQ(result.files.size(), paths.size() - 1) << "the same path twice: one result";
  EXPECT_FALSE(result.files[0].sameAs);
  for (std::size_t i = 1; i < result.files.size(); ++i) {
    EXPECT_EQ(result.files[i].sameAs, std::optional<std::size_t>(0)) << i;
    EXPECT_TRUE(reached(result.files[i], french)) << i;
  }
  EXPECT_EQ(lineOf(result.files[0], french), "menu.dat: French now. (The same file was given twice: it was set once.)");
  EXPECT_EQ(lineOf(result.files.back(), french),
            "menu.dat: French now. (The same file was given twice: it was set once.)");
  // Each way alone says so on every line: the same path again, and a second
  // name alone.
  writeBytes(file, original_);
  const BatchResult again = runBatch({file.native(), file.native()}, Goal{Goal::kOriginal, 0});
  ASSERT_EQ(again.files.size(), 1u);
  EXPECT_TRUE(again.files[0].givenTwice);
  const BatchResult linked = runBatch({file.native(), (dir_ / "mods" / "menu.dat").native()}, french);
  ASSERT_EQ(linked.files.size(), 2u);
  EXPECT_TRUE(linked.files[0].givenTwice);
  EXPECT_TRUE(linked.files[1].givenTwice);
  // The second name's folder knows the original too.
  const BatchResult status = runBatch({(dir_ / "mods" / "menu.dat").native()}, Goal{Goal::kStatus, 0});
  EXPECT_EQ(status.files[0].state, (FileState{FileState::kLanguage, 2}));
  EXPECT_TRUE(status.files[0].foundIn.empty());
}

// A file torn by a run cut short where no journal was kept, between its two
// writes: the record shows the flag it lost, Original puts it back. Flags
// that no tear explains are said, and the record kept.
TEST_F(Batch, ALostFlagIsPutBackFromTheRecord) {
  const fs::path file = game() / "menu.dat";
  writeBytes(file, original_);
  const Goal original{Goal::kOriginal, 0};
  const Goal status{Goal::kStatus, 0};
  ASSERT_TRUE(runBatch({file.native()}, status).files[0].firstMet);
  // fr cut short: block 0 holds fr's flag, and so does block 2 still.
  const Bytes torn = withFlag(original_, kChainStart, blocks_[2].flag);
  // From French, ko cut short: block 0's French flag is lost.
  const Bytes french = swapHeads(original_, blocks_, 2);
  const Bytes tornFromFrench = withFlag(french, kChainStart, blocks_[8].flag);
  for (const Bytes& bytes : {torn, tornFromFrench}) {
    writeBytes(file, bytes);
    const BatchResult look = runBatch({file.native()}, status);
    EXPECT_EQ(look.files[0].failure, Failure::kLostFlag);
    EXPECT_FALSE(look.files[0].firstMet);
    EXPECT_EQ(lineOf(look.files[0], status),
              "menu.dat: a run on it was cut short where no journal could be kept, and one of its flags was "
              "lost: choose Original to put it back.");
    EXPECT_TRUE(readBytes(file) == bytes);
    const BatchResult back = runBatch({file.native()}, original);
    EXPECT_TRUE(reached(back.files[0], original)) << lineOf(back.files[0], original);
    EXPECT_TRUE(back.files[0].flagPutBack);
    EXPECT_EQ(lineOf(back.files[0], original),
              "menu.dat: original now. (A run on it had been cut short and lost a flag: the flag was put back.)");
    EXPECT_TRUE(readBytes(file) == original_);
  }
  // Put right by another program between the look and the put-back: met
  // again as it is, and brought.
  writeBytes(file, torn);
  Hooks hooks;
  hooks.stop = [&] {
    writeBytes(file, original_);
    return false;
  };
  const Goal setFrench{Goal::kLanguage, 2};
  const BatchResult mended = runBatch({file.native()}, setFrench, hooks);
  EXPECT_TRUE(reached(mended.files[0], setFrench)) << lineOf(mended.files[0], setFrench);
  EXPECT_FALSE(mended.files[0].flagPutBack);
  EXPECT_TRUE(readBytes(file) == swapHeads(original_, blocks_, 2));
  // Two flags lost: nothing tells where each belongs.
  const Bytes twice = withFlag(torn, blockStart(blocks_, 3), blocks_[2].flag);
  writeBytes(file, twice);
  const BatchResult look = runBatch({file.native()}, original);
  EXPECT_EQ(look.files[0].failure, Failure::kNotExplained);
  EXPECT_TRUE(readBytes(file) == twice);
  writeBytes(file, original_);
  EXPECT_EQ(runBatch({file.native()}, status).files[0].state, (FileState{FileState::kOriginal, 0}));
}

// A folder stands for the game in it: the text files in it and in every
// folder below it, each named by where it lies in the game, never through a
// link to a folder; by an extension, any case, but none of a known kind;
// without one, those that hold ten blocks, are of no known kind and whose
// flags are not all alike. What holds blocks and is left out is counted.
TEST_F(Batch, AFolderStandsForTheGameInIt) {
  fs::create_directories(game() / "data" / "text");
  fs::create_directories(game() / "dlc" / "text");
  fs::create_directories(game() / "saves");
  writeBytes(game() / "data" / "text" / "a.dat", original_);
  writeBytes(game() / "data" / "text" / "B.DAT", original_);
  writeBytes(game() / "dlc" / "text" / "c.dat", original_);
  writeBytes(game() / "top.bin", original_);
  writeBytes(game() / "notes.txt", Bytes(10, 'n'));
  writeBytes(game() / "saves" / "empty.dat", Bytes(400, 0));  // ten empty blocks, all flags alike
  const auto ofKind = [this](std::string_view start) {
    Bytes image = original_;
    std::copy(start.begin(), start.end(), image.begin());
    return image;
  };
  writeBytes(game() / "game.exe", ofKind("MZ"));
  // As a running game holds its program: the look reads it all the same.
  const HeldFile running(game() / "game.exe");
  writeBytes(game() / "data" / "art.dat", ofKind("\x89PNG\r\n\x1a\n"));
  writeBytes(game() / "data" / "pack.dat", ofKind("PK\x03\x04"));
  fs::create_directories(dir_ / "elsewhere");
  writeBytes(dir_ / "elsewhere" / "d.dat", original_);
#if !defined(_WIN32)  // a symbolic link needs a privilege on Windows
  fs::create_directory_symlink(dir_ / "elsewhere", game() / "link");
  fs::create_directory_symlink(game() / "dlc", game() / "loop");
#endif
  // The names as the tests write them, with "/" between folders.
  const auto inGame = [](const GameFiles& found) {
    std::vector<std::string> names;
    for (const Path& name : found.names) names.push_back(fs::path(name).generic_string());
    return names;
  };
  const GameFiles all = gameFilesOf(game().native(), {});
  EXPECT_EQ(inGame(all), (std::vector<std::string>{"top.bin", "data/text/B.DAT", "data/text/a.dat", "dlc/text/c.dat"}));
  ASSERT_EQ(all.files.size(), 4u);
  EXPECT_EQ(all.files[1], (game() / "data" / "text" / "B.DAT").native());
  EXPECT_EQ(all.folders,
            (std::vector<Path>{Path(), (fs::path("data") / "text").native(), (fs::path("dlc") / "text").native()}));
  EXPECT_EQ(all.leftOut, 4u);  // game.exe, art.dat, pack.dat, empty.dat
  EXPECT_TRUE(all.unreadable.empty());
  const GameFiles dat = gameFilesOf(game().native(), {fs::path(".dat").native()});
  EXPECT_EQ(inGame(dat), (std::vector<std::string>{"data/text/B.DAT", "data/text/a.dat", "dlc/text/c.dat"}));
  EXPECT_EQ(dat.leftOut, 3u);  // art.dat, pack.dat, empty.dat
  EXPECT_TRUE(gameFilesOf((dir_ / "none").native(), {}).files.empty());
  EXPECT_EQ(gameFilesOf((dir_ / "none").native(), {}).unreadable, std::vector<Path>{Path()});
}

// What the look tells apart by a file's first bytes.
TEST(Game, OnlyAFileOfNoKnownKindWithFlagsNotAllAlikeMayBeGameText) {
  const FlagTable flags = flagsOf(letterBlocks());
  FlagTable alike{};
  const auto start = [](std::string_view bytes, std::size_t at = 0) {
    std::vector<std::uint8_t> image(kKindBytes, ' ');
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
  };
  EXPECT_TRUE(mayBeGameText(start("langswap sample"), flags));
  EXPECT_TRUE(mayBeGameText(start("M"), flags));  // one byte of a kind is none
  EXPECT_TRUE(mayBeGameText({}, flags));
  EXPECT_FALSE(mayBeGameText(start("langswap sample"), alike));
  for (const std::string_view kind : {"MZ", "\x7f" "ELF", "PK\x03\x04", "\x89PNG\r\n\x1a\n", "\xff\xd8\xff", "OggS",
                                      "RIFF", "\x1f\x8b", "7z\xbc\xaf\x27\x1c", "#!"}) {
    EXPECT_FALSE(mayBeGameText(start(kind), flags)) << kind;
  }
  EXPECT_FALSE(mayBeGameText(start("ustar", 257), flags));  // a tar archive, by its header's place
  EXPECT_TRUE(mayBeGameText(start("ustar", 200), flags));
}

// An extension as a player types it.
TEST(Game, AnExtensionIsTakenAsAPlayerTypesIt) {
  for (const auto& [typed, taken] : std::vector<std::pair<std::string, std::string>>{
           {".dat", ".dat"}, {"dat", ".dat"}, {"*.dat", ".dat"}, {"  *.DAT\t", ".DAT"}, {" ", ""}, {"", ""}}) {
    EXPECT_EQ(extensionOf(fs::path(typed).native()), fs::path(taken).native()) << typed;
  }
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
      {native("line\xe2\x80\xa8paragraph\xe2\x80\xa9"), "line\\u2028paragraph\\u2029"},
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
  // A whole path: its separators as they are, every name in it escaped.
  const Path path = fs::path(std::u8string(u8"/games/a\nb/")).make_preferred().native() + cases[2].first;
  EXPECT_EQ(pathShown(path), fs::path("/games/").make_preferred().string() + "a\\nb" +
                                 fs::path("/").make_preferred().string() + cases[2].second);
}

}  // namespace
}  // namespace langswap::test
