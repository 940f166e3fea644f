// langswap-set as players' paths run it: files set to a language whatever
// state they are in, never toggled back by the same command; a file that
// another program holds, said at once; a file that a killed run left torn,
// put right first; its exact lines and status, and the files' bytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "patch/flags.hpp"
#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

// Seven files, one held by another program (a POSIX lock, as a game may keep
// on its files), set to Korean: six are, the held one is said to be held
// at once, and the command fails. Once the program lets go, the same command
// sets the seventh and leaves the six as they are: none toggled back.
TEST_F(Langswap, ThePlayersSetTheSameLanguageTwiceAndNeverToggleBack) {
  if (windows()) GTEST_SKIP() << "a POSIX lock stands for the game here";
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  std::vector<std::string> args = {"ko", "--"};
  for (int i = 1; i <= 7; ++i) {
    const fs::path file = game / ("text" + std::to_string(i) + ".dat");
    writeBytes(file, original_);
    args.push_back(file.string());
  }
  const int held = open((game / "text4.dat").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_SETLK, &whole), 0);
  const auto start = std::chrono::steady_clock::now();
  const Result partial = runTool(args, setTool());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "it waited";
  expectRun(partial,
            lines({"6 of 7 files are Korean now; 1 is not.",
                   "6 files were met for the first time: the languages they were in then are kept as their originals.",
                   "text1.dat: Korean now.", "text2.dat: Korean now.", "text3.dat: Korean now.",
                   "text4.dat: the game has it open: close the game and try again.",
                   "text5.dat: Korean now.", "text6.dat: Korean now.", "text7.dat: Korean now."}),
            1);
  EXPECT_EQ(readBytes(game / "text4.dat"), original_);
  close(held);
  expectRun(runTool(args, setTool()),
            lines({"All 7 files are Korean now.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "text1.dat: already Korean.", "text2.dat: already Korean.",
                   "text3.dat: already Korean.", "text4.dat: Korean now.", "text5.dat: already Korean.",
                   "text6.dat: already Korean.", "text7.dat: already Korean."}),
            0);
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(readBytes(game / ("text" + std::to_string(i) + ".dat")), swappedFor(8)) << i;
  }
  args[0] = "original";
  expectRun(runTool(args, setTool()), lines({"All 7 files are original now.", "text1.dat: original now.",
                                            "text2.dat: original now.", "text3.dat: original now.",
                                            "text4.dat: original now.", "text5.dat: original now.",
                                            "text6.dat: original now.", "text7.dat: original now."}),
            0);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(readBytes(game / ("text" + std::to_string(i) + ".dat")), original_) << i;
}

// From another language, a set goes back to the original first; from a mix
// that the console left (ko, then fr), it undoes the mix; status says which.
TEST_F(Langswap, ThePlayersGoThroughTheOriginal) {
  expectRun(runTool({"status", file_.string()}, setTool()),
            lines({"1 file: original.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "text.dat: original."}),
            0);
  ASSERT_EQ(runTool({"ko", file_.string()}).status, 0);
  ASSERT_EQ(runTool({"fr", file_.string()}).status, 0);
  expectRun(runTool({"status", file_.string()}, setTool()),
            lines({"1 file: mixed.",
                   "text.dat: mixed: a mix of languages, as choosing a language twice without going back "
                   "leaves it; choose Original to bring it back."}),
            0);
  expectRun(runTool({"de", file_.string()}, setTool()), lines({"The file is German now.", "text.dat: German now."}), 0);
  EXPECT_EQ(readBytes(file_), swappedFor(4));
  expectRun(runTool({"it", file_.string()}, setTool()), lines({"The file is Italian now.", "text.dat: Italian now."}), 0);
  EXPECT_EQ(readBytes(file_), swappedFor(3));
}

// A run killed between its two flag writes left the file torn and its
// journal: every players' path, status too, puts it right first and says so.
TEST_F(Langswap, ThePlayersPutATornFileRightFirstAndSaySo) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  expectRun(runTool({"status", file_.string()}, setTool()),
            lines({"1 file: original.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "text.dat: original."}),
            0);
  EXPECT_EQ(runTool({"fr", file_.string()}, withFaults(file_, "pwrite:2=KILL")).status, 1000 + SIGKILL);
  ASSERT_TRUE(fs::exists(journalOf(file_)));
  expectRun(runTool({"status", file_.string()}, setTool()),
            lines({"1 file: original.",
                   "text.dat: original. (A run on it had been cut short: it was put right first.)"}),
            0);
  EXPECT_EQ(readBytes(file_), original_);
  EXPECT_FALSE(fs::exists(journalOf(file_)));
}

// Each block head is read once by each run that holds the file: the look,
// the switch (whose scan walks the heads its check has just read, under the
// same lock) and the read after: three reads of each in all, as the trace
// of the file's reads shows.
TEST_F(Langswap, ThePlayersReadEachHeadOnceARun) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const fs::path trace = dir_ / "trace";
  Options options = traced(trace, "pread64", {"-P", file_.string()});
  options.program = setToolPath();
  expectRun(runTool({"fr", file_.string()}, options),
            lines({"The file is French now.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "text.dat: French now."}),
            0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
  FlagTable flags{};
  BlockStarts starts{};
  ASSERT_EQ(walkChain(static_cast<std::uint32_t>(original_.size()), flags,
                      [this](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
                        std::copy_n(original_.begin() + offset, size, bytes);
                        return true;
                      },
                      &starts),
            Chain::kWhole);
  // "pread64(4, "..."..., SIZE, OFFSET)   = SIZE": the head reads are those
  // of a head's size at a block's start.
  std::map<std::uint32_t, int> reads;
  for (const Call& call : fileCalls(readTrace(trace, file_), "pread64")) {
    const std::size_t end = call.text.rfind(')', call.text.rfind(" = "));
    const std::size_t comma = call.text.rfind(", ", end);
    const std::size_t before = call.text.rfind(", ", comma - 1);
    ASSERT_TRUE(end != std::string::npos && comma != std::string::npos && before != std::string::npos) << call.text;
    const auto size = static_cast<std::uint32_t>(std::stoul(call.text.substr(before + 2, comma - before - 2)));
    const auto offset = static_cast<std::uint32_t>(std::stoul(call.text.substr(comma + 2, end - comma - 2)));
    if (size <= kBodyLengthOffset + kBodyLengthSize) ++reads[offset];
  }
  for (std::size_t k = 0; k < kBlockCount; ++k) {
    EXPECT_EQ(reads[starts[k]], 3) << "block " << k;
  }
}

// Each way a switch fails, said in the player's words: a file that may not
// be opened, a folder in its place, no descriptor left, a lock that the
// system cannot take, a read that fails, a write that fails (the file as it
// was), and a write and its undo that fail (the file may be torn: the next
// run puts it right). The system fails the calls on the file alone, as
// strace injects them.
TEST_F(Langswap, ThePlayersSayWhyAFileWasNotSwitched) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const std::string met =
      "1 file was met for the first time: the languages it was in then are kept as its original.";
  const struct {
    std::string fault;  // strace's inject=, on the file's calls
    std::vector<std::string> lines;
    bool asItWas;
    bool onJournal = false;  // on the calls on its journal's name instead
  } cases[] = {
      {"openat:error=EACCES",
       {"The file is not French.",
        "text.dat: it is read-only, or in a folder that you may not change: make it writable, or copy the "
        "game to a folder of your own."},
       true},
      {"openat:error=EISDIR", {"The file is not French.", "text.dat: it is a folder: choose the files in it."}, true},
      {"openat:error=EMFILE",
       {"The file is not French.", "text.dat: too many files are open at once: close other programs and try again."},
       true},
      {"openat:error=EMFILE",
       {"The file is not French.", "text.dat: too many files are open at once: close other programs and try again."},
       true, true},
      {"dup:error=EMFILE",
       {"The file is not French.", met,
        "text.dat: still original: too many files are open at once: close other programs and try again."},
       true},
      {"fcntl:error=EIO", {"The file is not French.", "text.dat: it could not be opened."}, true},
      {"pread64:error=EIO",
       {"The file is not French.",
        "text.dat: it cannot be read whole (a disk error, a file of 4 GiB or more, or another program changed "
        "it meanwhile): try again."},
       true},
      {"pwrite64:error=EIO:when=1",
       {"The file is not French.", met,
        "text.dat: still original: it could not be written (a full or failing disk), and it is as it was."},
       true},
      {"pwrite64:error=EIO:when=2+",
       {"The file is not French.", met,
        "text.dat: writing it failed, and so did putting it back: it may be half switched; try again, and if "
        "that keeps failing, put back your copy of it."},
       false},
  };
  const fs::path trace = dir_ / "trace";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault + (c.onJournal ? ", on the journal" : ""));
    fs::remove_all(dir_ / "state");
    writeBytes(file_, original_);
    const std::string call = c.fault.substr(0, c.fault.find(':'));
    Options options = traced(trace, call, {"-P", (c.onJournal ? journalOf(file_) : file_).string(), "-e",
                                           "inject=" + c.fault});
    options.program = setToolPath();
    expectRun(runTool({"fr", file_.string()}, options), lines(c.lines), 1);
    if (c.asItWas) {
      EXPECT_EQ(readBytes(file_), original_);
      EXPECT_FALSE(fs::exists(journalOf(file_)));
    } else {
      const Bytes torn = readBytes(file_);
      EXPECT_TRUE(torn != original_ && torn != swappedFor(2)) << "not torn";
      EXPECT_TRUE(fs::exists(batchJournalOf(file_)));
    }
    const Result again = runTool({"fr", file_.string()}, setTool());
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(readBytes(file_), swappedFor(2));
  }
}

// The bytes that a run's writes replace are read for its undo, after the
// file is checked: where that read fails, the file is said unreadable and
// left as it was, whether it was to be switched or to have a flag that a
// cut-short run lost put back.
TEST_F(Langswap, ThePlayersLeaveAFileWhoseBytesUnderAWriteCannotBeRead) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  // Block 0's flag written and block 2's not, by a run without a journal.
  ASSERT_EQ(runTool({"status", file_.string()}, setTool()).status, 0);
  ASSERT_EQ(runTool({"fr", file_.string()}, withFaults(file_, "pwrite:2=KILL")).status, 1000 + SIGKILL);
  fs::remove(journalOf(file_));
  const Bytes lost = readBytes(file_);
  const std::string unreadable =
      "it cannot be read whole (a disk error, a file of 4 GiB or more, or another program changed it meanwhile): "
      "try again.";
  const struct {
    const char* what;
    const Bytes& before;
    const char* goal;
    std::uint32_t offset, size;  // of the read: blocks 0 and 2's flags, close, are read at once
    std::vector<std::string> lines;
  } cases[] = {
      {"switched", original_, "fr", kChainStart, blockStart(blocks_, 2) + kFlagSize - kChainStart,
       {"The file is not French.", "text.dat: still original: " + unreadable}},
      {"its lost flag put back", lost, "original", blockStart(blocks_, 2), kFlagSize,
       {"The file is not original.", "text.dat: " + unreadable}},
  };
  const fs::path trace = dir_ / "trace";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The read of the first write's bytes, numbered among the file's reads
    // by a run without the fault.
    writeBytes(file_, c.before);
    Options numbered = traced(trace, "pread64", {"-P", file_.string()});
    numbered.program = setToolPath();
    ASSERT_EQ(runTool({c.goal, file_.string()}, numbered).status, 0);
    const std::string under = ", " + std::to_string(c.size) + ", " + std::to_string(c.offset) + ")";
    int when = 0;
    for (const Call& call : fileCalls(readTrace(trace, file_), "pread64")) {
      if (call.text.find(under) != std::string::npos) {
        when = call.number;
        break;
      }
    }
    ASSERT_NE(when, 0) << "no read of " << under;
    writeBytes(file_, c.before);
    Options options = traced(trace, "pread64",
                             {"-P", file_.string(), "-e", "inject=pread64:error=EIO:when=" + std::to_string(when)});
    options.program = setToolPath();
    expectRun(runTool({c.goal, file_.string()}, options), lines(c.lines), 1);
    EXPECT_EQ(readBytes(file_), c.before);
    EXPECT_FALSE(fs::exists(batchJournalOf(file_)));
  }
}

// The room for a file's flags is taken before the first write of its piece:
// under a file-size limit below block 2's flag, the file is said not
// written, and left as it was, with no journal; without it, the same
// command sets it.
TEST_F(Langswap, ThePlayersLeaveAFileTheyHaveNoRoomForAsItWas) {
  if (windows()) GTEST_SKIP() << "a size limit would stop Wine itself";
  // Bigger than a coverage build's data files and the record, written under
  // the same limit.
  const Blocks blocks = farBlocks(200'000);
  const Bytes image = buildImage(blocks);
  writeBytes(file_, image);
  const auto limit = static_cast<rlim_t>(blockStart(blocks, 2) + kFlagSize - 1);
  Options options = underLimit(RLIMIT_FSIZE, limit);
  options.program = setToolPath();
  expectRun(runTool({"fr", file_.string()}, options),
            lines({"The file is not French.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "text.dat: still original: it could not be written (a full or failing disk), and it is as it was."}),
            1);
  EXPECT_EQ(readBytes(file_), image);
  EXPECT_FALSE(fs::exists(batchJournalOf(file_)));
  expectRun(runTool({"fr", file_.string()}, setTool()), lines({"The file is French now.", "text.dat: French now."}), 0);
  EXPECT_EQ(readBytes(file_), swapHeads(image, blocks, 2));
}

// A folder stands for the game in it: its text files in it and in every
// folder below it, each named by where it lies in the game, never a program,
// an archive or an image whose bytes hold a chain; the game remembers what it
// was set to, and its extension, and `again` puts a game update right.
TEST_F(Langswap, ThePlayersSetAGameByItsTopFolderAndKeepItThroughUpdates) {
  const fs::path game = dir_ / "My Game";
  fs::create_directories(game / "data" / "text");
  fs::create_directories(game / "dlc" / "text");
  fs::create_directories(game / "saves");
  for (const char* name : {"data/text/menu.dat", "data/text/items.dat", "data/text/menu.bak", "dlc/text/extra.dat"}) {
    writeBytes(game / name, original_);
  }
  writeBytes(game / "readme.txt", Bytes(50, 'r'));
  Bytes program = original_;
  program[0] = 'M';
  program[1] = 'Z';
  writeBytes(game / "game.exe", program);
  // A file's line names it by where it lies in the game, as the system writes paths.
  const auto at = [](std::string name) {
    if (windows()) std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  };
  const std::string where = "The text files of My Game are in " + at("data/text") + " and " + at("dlc/text") + ".";
  const std::string exe = "1 file of My Game holds language blocks but is of another kind (a program, an archive, "
                          "an image, or blocks all alike): it was left alone.";
  expectRun(runTool({"fr", game.string()}, setTool()),
            lines({"All 4 files are French now.", where, exe,
                   "4 files were met for the first time: the languages they were in then are kept as their originals.",
                   at("data/text/items.dat: French now."), at("data/text/menu.bak: French now."),
                   at("data/text/menu.dat: French now."), at("dlc/text/extra.dat: French now.")}),
            0);
  const Bytes french = swappedFor(2);
  for (const char* name : {"data/text/menu.dat", "data/text/items.dat", "data/text/menu.bak", "dlc/text/extra.dat"}) {
    EXPECT_EQ(readBytes(game / name), french) << name;
  }
  EXPECT_EQ(readBytes(game / "game.exe"), program);
  EXPECT_EQ(readBytes(game / "readme.txt"), Bytes(50, 'r'));
  // A game update puts two files back to their original: status says so, and
  // again sets them to French again.
  writeBytes(game / "dlc" / "text" / "extra.dat", original_);
  writeBytes(game / "data" / "text" / "menu.dat", original_);
  expectRun(runTool({"status", game.string() + (windows() ? "\\" : "/")}, setTool()),
            lines({"4 files: 2 French, 2 original.", where, exe,
                   "2 of 4 files of My Game are not French, which it was last set to (a game update puts its files "
                   "back to their original): langswap-set again puts them back.",
                   at("data/text/items.dat: French."), at("data/text/menu.bak: French."),
                   at("data/text/menu.dat: original."), at("dlc/text/extra.dat: original.")}),
            0);
  expectRun(runTool({"again", game.string()}, setTool()),
            lines({"All 4 files are French now.", where, exe, at("data/text/items.dat: already French."),
                   at("data/text/menu.bak: already French."), at("data/text/menu.dat: French now."),
                   at("dlc/text/extra.dat: French now.")}),
            0);
  EXPECT_EQ(readBytes(game / "dlc" / "text" / "extra.dat"), french);
  EXPECT_EQ(readBytes(game / "data" / "text" / "menu.dat"), french);
  // An extension given, with or without its dot, applies to every folder
  // given, wherever it stands, and is remembered with what the game was set to.
  expectRun(runTool({"original", game.string(), "--ext", "dat"}, setTool()),
            lines({"All 3 files are original now.", where, at("data/text/items.dat: original now."),
                   at("data/text/menu.dat: original now."), at("dlc/text/extra.dat: original now.")}),
            0);
  EXPECT_EQ(readBytes(game / "data" / "text" / "menu.bak"), french);
  expectRun(runTool({"status", game.string()}, setTool()),
            lines({"3 files, all original.", where, at("data/text/items.dat: original."),
                   at("data/text/menu.dat: original."), at("dlc/text/extra.dat: original.")}),
            0);
  // again needs a game set before, and a game's folder.
  fs::create_directories(dir_ / "new");
  writeBytes(dir_ / "new" / "menu.dat", original_);
  expectRun(runTool({"again", (dir_ / "new").string() + (windows() ? "\\" : "/"), (dir_ / "new" / "menu.dat").string()},
                    setTool()),
            lines({"new: no language was set for this game yet: set one first.",
                   "menu.dat: not a game's folder: again sets games, each to what it was last set to."}),
            1);
  EXPECT_EQ(readBytes(dir_ / "new" / "menu.dat"), original_);
}

// A folder of the game that cannot be read is named, not passed over in
// silence: the rest of the game is set, and the status says that not all of
// it may be. As root, the run is another user's, to whom the folder is closed.
TEST_F(Langswap, ThePlayersNameAFolderOfTheGameTheyCannotRead) {
  if (windows()) GTEST_SKIP() << "POSIX permissions";
  if (emulator()) GTEST_SKIP() << "runs a native build as another user";
  const fs::path game = dir_ / "game";
  const fs::path state = dir_ / "member-state";
  fs::create_directories(game / "data" / "text");
  fs::create_directories(game / "secret");
  fs::create_directories(state);
  writeBytes(game / "data" / "text" / "menu.dat", original_);
  writeBytes(game / "secret" / "hidden.dat", original_);
  Options options = setTool();
  if (geteuid() == 0) {
    for (const fs::path& path : {dir_, game, game / "data", game / "data" / "text", game / "data" / "text" / "menu.dat",
                                 state}) {
      ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0) << path;
    }
    fs::permissions(game / "secret", fs::perms::owner_all);  // root's alone
    options = asMember(setTool(), dir_);
  } else {
    fs::permissions(game / "secret", fs::perms::none);
  }
  options.environment.emplace_back("XDG_STATE_HOME", state.string());
  const Result run = runTool({"fr", game.string()}, options);
  fs::permissions(game / "secret", fs::perms::owner_all);
  expectRun(run,
            lines({"The file is French now.", "The text files of game are in data/text.",
                   "A folder of game could not be read: secret. The files in it are not here.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "data/text/menu.dat: French now."}),
            1);
  EXPECT_EQ(readBytes(game / "data" / "text" / "menu.dat"), swappedFor(2));
  EXPECT_EQ(readBytes(game / "secret" / "hidden.dat"), original_);
}

// On Linux a running game holds no lock a run can see: a file that another
// process of the player's has open (here only read, as a game reads its
// text) is left as it is, and said; once it is closed, it is set.
TEST_F(Langswap, ThePlayersLeaveAFileAnotherProgramHasOpen) {
  if (windows()) GTEST_SKIP() << "Windows keeps a run out of a file that a game holds without sharing";
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  writeBytes(game / "menu.dat", original_);
  writeBytes(game / "items.dat", original_);
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // The game: the file open, until the test lets it end.
    const int fd = open((game / "menu.dat").c_str(), O_RDONLY);
    char byte = fd >= 0 ? 'y' : 'n';
    static_cast<void>(write(ready[1], &byte, 1));
    static_cast<void>(read(done[0], &byte, 1));
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  expectRun(runTool({"fr", game.string()}, setTool()),
            lines({"1 of 2 files is French now; 1 is not.",
                   "2 files were met for the first time: the languages they were in then are kept as their originals.",
                   "items.dat: French now.",
                   "menu.dat: still original: the game has it open: close the game and try again."}),
            1);
  EXPECT_EQ(readBytes(game / "menu.dat"), original_);
  expectRun(runTool({"status", game.string()}, setTool()),
            lines({"2 files: 1 French, 1 original.",
                   "1 of 2 files of game is not French, which it was last set to (a game update puts its files back "
                   "to their original): langswap-set again puts them back.",
                   "items.dat: French.", "menu.dat: original."}),
            0);
  static_cast<void>(write(done[1], &byte, 1));
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  for (const int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  expectRun(runTool({"again", game.string()}, setTool()),
            lines({"Both files are French now.", "items.dat: already French.", "menu.dat: French now."}), 0);
  EXPECT_EQ(readBytes(game / "menu.dat"), swappedFor(2));
}

// A file whose name holds a line break forges no line of another file's, nor
// does one whose name is not UTF-8 garble its own: each name is shown with
// them escaped. The locale is pinned, to one that knows no UTF-8.
TEST_F(Langswap, ThePlayersSeeEachFilesNameOnItsOwnLine) {
  if (windows()) GTEST_SKIP() << "Windows names hold no line break, and Wine shows other bytes its own way";
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  writeBytes(game / "a.dat: French.\nb.dat", original_);
  writeBytes(game / "\xff.dat", original_);
  Options options = setTool();
  options.environment.emplace_back("LC_ALL", "C");
  expectRun(runTool({"status", game.string()}, options),
            lines({"2 files, all original.",
                   "2 files were met for the first time: the languages they were in then are kept as their originals.",
                   "a.dat: French.\\nb.dat: original.", "\\xFF.dat: original."}),
            0);
}

// What the players' front end cannot use is said, with its status.
TEST_F(Langswap, ThePlayersSayWhatTheyCannotUse) {
  const fs::path notes = dir_ / "notes.txt";
  writeBytes(notes, Bytes(50, 'n'));
  expectRun(runTool({"fr", "--", notes.string(), (dir_ / "missing.dat").string()}, setTool()),
            lines({"The file is not French. 1 left out: not a game text file.",
                   "notes.txt: not a game text file: it does not hold ten language blocks.",
                   "missing.dat: there is no such file."}),
            1);
  EXPECT_EQ(readBytes(notes), Bytes(50, 'n'));
  const Result unknown = runTool({"xx", file_.string()}, setTool());
  EXPECT_TRUE(unknown.out.starts_with(line("\"xx\" is none of the tags, nor original, status or again."))) << unknown.out;
  EXPECT_EQ(unknown.status, 2);
  // Asked alone what it is, it says so, with status 0.
  const Result help = runTool({"--help"}, setTool());
  EXPECT_TRUE(help.out.starts_with(line("Usage: langswap-set <tag|original|status|again> [--ext EXT]... [--] FILE...")))
      << help.out;
  EXPECT_TRUE(help.out.ends_with(line(windows() ? "See README.txt." : "See man langswap-set.")))
      << help.out;
  EXPECT_EQ(help.status, 0);
  expectRun(runTool({"--version"}, setTool()), line("langswap-set " LANGSWAP_VERSION), 0);
  const Result option = runTool({"fr", "--force", file_.string()}, setTool());
  EXPECT_TRUE(option.out.starts_with(line("\"--force\" is no option of langswap-set."))) << option.out;
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(readBytes(file_), original_);
}

// A game moved, renamed, or copied to another file system after a set: each
// file's original is found where the game was before, said, and Original
// brings every file back byte for byte.
TEST_F(Langswap, ThePlayersFindTheOriginalsOfAMovedGame) {
  if (windows()) GTEST_SKIP() << "the records lie in Wine's own user folder, and its lines name Windows paths";
  const fs::path game = dir_ / "game";
  const Mount disk(dir_, "ext4", "16M", "");
  std::vector<fs::path> places = {dir_ / "moved"};
  if (disk.mounted()) places.push_back(disk.point() / "game");
  for (const fs::path& place : places) {
    SCOPED_TRACE(place);
    fs::remove_all(dir_ / "state");
    fs::create_directories(game);
    writeBytes(game / "items.dat", original_);
    writeBytes(game / "menu.dat", original_);
    ASSERT_EQ(runTool({"fr", game.string()}, setTool()).status, 0);
    const fs::path before = fs::canonical(game);
    fs::copy(game, place);
    fs::remove_all(game);
    const std::string found = " (Its original was found in the record of " + before.string() + ".)";
    expectRun(runTool({"status", place.string()}, setTool()),
              lines({"2 files, all French.", "items.dat: French." + found, "menu.dat: French." + found}), 0);
    expectRun(runTool({"original", place.string()}, setTool()),
              lines({"Both files are original now.", "items.dat: original now.", "menu.dat: original now."}), 0);
    EXPECT_EQ(readBytes(place / "items.dat"), original_);
    EXPECT_EQ(readBytes(place / "menu.dat"), original_);
  }
  // Moved within one file system only: skipped for what the other needs.
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
}

// The same file four ways in one command: the same path twice, a symbolic
// link to it, its folder through a link, a hard link in another folder.
// Set once, one line a path, each saying so; the second folder knows its
// original.
TEST_F(Langswap, ThePlayersSetAFileGivenTwiceOnce) {
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  fs::create_directories(dir_ / "mods");
  writeBytes(game / "menu.dat", original_);
  fs::create_symlink(game / "menu.dat", dir_ / "link.dat");
  fs::create_directory_symlink(game, dir_ / "linked");
  fs::create_hard_link(game / "menu.dat", dir_ / "mods" / "menu.dat");
  const std::string twice = " (The same file was given twice: it was set once.)";
  expectRun(runTool({"fr", (game / "menu.dat").string(), (game / "menu.dat").string(), (dir_ / "link.dat").string(),
                     (dir_ / "linked").string(), (dir_ / "mods").string()},
                    setTool()),
            lines({"The file is French now.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "menu.dat: French now." + twice, "link.dat: French now." + twice,
                   "menu.dat: French now." + twice, "menu.dat: French now." + twice}),
            0);
  EXPECT_EQ(readBytes(game / "menu.dat"), swappedFor(2));
  expectRun(runTool({"original", (dir_ / "mods").string()}, setTool()),
            lines({"The file is original now.", "menu.dat: original now."}), 0);
  EXPECT_EQ(readBytes(game / "menu.dat"), original_);
}

// A record that cannot be trusted is never written over, not even by a
// look: a changed byte, a record cut short, another folder's record, a link
// at its name. What is whole in it is used; the rest is left as it is and
// said; the record keeps its bytes.
TEST_F(Langswap, ThePlayersNeverWriteOverARecordTheyCannotTrust) {
  if (windows()) GTEST_SKIP() << "the records lie in Wine's own user folder, and its lines name Windows paths";
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  writeBytes(game / "menu.dat", original_);
  writeBytes(game / "story.dat", original_);
  ASSERT_EQ(runTool({"fr", game.string()}, setTool()).status, 0);
  ASSERT_EQ(recordsIn(dir_ / "state").size(), 1u);
  const fs::path record = recordsIn(dir_ / "state").front();
  const Bytes whole = readBytes(record);
  fs::create_directories(dir_ / "other");
  writeBytes(dir_ / "other" / "notes.dat", original_);
  ASSERT_EQ(runTool({"status", (dir_ / "other").string()}, setTool()).status, 0);
  fs::path otherRecord;
  for (const fs::path& found : recordsIn(dir_ / "state")) {
    if (found != record) otherRecord = found;
  }
  ASSERT_FALSE(otherRecord.empty());
  Bytes flipped = whole;
  const std::string_view story = "story.dat";
  const auto storyAt = std::search(whole.begin(), whole.end(), story.begin(), story.end());
  ASSERT_NE(storyAt, whole.end());
  flipped[static_cast<std::size_t>(storyAt - whole.begin()) + story.size() + 50] ^= 0x01;  // in its flags
  const Bytes cut(whole.begin(), whole.end() - 100);  // within story.dat's entry, the last file
  const std::string damaged = "The record of the originals of the folder game is damaged: what is whole in it is "
                              "used, and files it holds nothing for were left as they are. It is kept as it is, in " +
                              record.string() + ".";
  const std::string unreadable = "The record of the originals of the folder game cannot be read: files it may hold "
                                 "were left as they are. It is kept as it is, in " + record.string() + ".";
  const std::string again = "To start again, move that file away: the languages the files are in then become "
                            "their originals.";
  const std::string unknown = ": the record of its original is damaged or cannot be read, so its language is not "
                              "known: it was left as it is.";
  const std::string known = "2 files: 1 French; 1 original not known.";
  const std::string none = "2 files: 2 original not known.";
  const struct {
    const char* what;
    Bytes bytes;  // none: a symbolic link
    bool menuKnown;
    std::vector<std::string> status;
  } cases[] = {
      {"a changed byte", flipped, true, {known, damaged, again, "menu.dat: French.", "story.dat" + unknown}},
      {"cut short", cut, true, {known, damaged, again, "menu.dat: French.", "story.dat" + unknown}},
      {"another folder's", readBytes(otherRecord), false,
       {none, damaged, again, "menu.dat" + unknown, "story.dat" + unknown}},
      {"a link", Bytes(), false, {none, unreadable, again, "menu.dat" + unknown, "story.dat" + unknown}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(record);
    if (c.bytes.empty()) {
      writeBytes(dir_ / "aside", whole);
      fs::create_symlink(dir_ / "aside", record);
    } else {
      writeBytes(record, c.bytes);
    }
    expectRun(runTool({"status", game.string()}, setTool()), lines(c.status), 1);
    const Result original = runTool({"original", game.string()}, setTool());
    EXPECT_EQ(original.status, 1) << original.out;
    EXPECT_EQ(readBytes(game / "story.dat"), swappedFor(2));
    if (c.bytes.empty()) {
      EXPECT_TRUE(fs::is_symlink(record));
      EXPECT_EQ(readBytes(dir_ / "aside"), whole);
    } else {
      EXPECT_EQ(readBytes(record), c.bytes) << "the record was written over";
    }
    EXPECT_EQ(readBytes(game / "menu.dat"), c.menuKnown ? original_ : swappedFor(2));
    ASSERT_EQ(runTool({"fr", (game / "menu.dat").string()}, setTool()).status, c.menuKnown ? 0 : 1);
  }
  // Moved away, as the notice says: the files are met anew, as they are.
  fs::remove(record);
  fs::rename(dir_ / "aside", record);
  expectRun(runTool({"original", game.string()}, setTool()),
            lines({"Both files are original now.", "menu.dat: original now.", "story.dat: original now."}), 0);
  EXPECT_EQ(readBytes(game / "menu.dat"), original_);
  EXPECT_EQ(readBytes(game / "story.dat"), original_);
}

// A record that its user may not read (mode 000) is not taken for none: the
// files are left as they are, it is said, and its bytes and mode kept.
TEST_F(Langswap, ThePlayersKeepARecordTheirUserMayNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  if (emulator()) GTEST_SKIP() << "runs a native build as another user";
  const fs::path game = dir_ / "game";
  const fs::path state = dir_ / "member-state";
  fs::create_directories(game);
  fs::create_directories(state);
  writeBytes(game / "menu.dat", original_);
  for (const fs::path& path : {dir_, game, state, game / "menu.dat"}) {
    ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0) << path;
  }
  Options options = asMember(setTool(), dir_);
  options.environment.emplace_back("XDG_STATE_HOME", state.string());
  ASSERT_EQ(runTool({"fr", game.string()}, options).status, 0);
  ASSERT_EQ(recordsIn(state).size(), 1u);
  const fs::path record = recordsIn(state).front();
  const Bytes whole = readBytes(record);
  fs::permissions(record, fs::perms::none);
  expectRun(runTool({"original", game.string()}, options),
            lines({"The file is not original.",
                   "The record of the originals of the folder game cannot be read: files it may hold were left as "
                   "they are. It is kept as it is, in " + record.string() + ".",
                   "To start again, move that file away: the languages the files are in then become their "
                   "originals.",
                   "menu.dat: the record of its original is damaged or cannot be read, so its language is not "
                   "known: it was left as it is."}),
            1);
  EXPECT_EQ(readBytes(game / "menu.dat"), swappedFor(2));
  EXPECT_EQ(fs::status(record).permissions(), fs::perms::none);
  EXPECT_EQ(readBytes(record), whole);
}

// A run killed between its two flag writes where no journal could be kept
// (here, its journal gone) lost a flag: the record shows which, and Original
// puts it back.
TEST_F(Langswap, ThePlayersPutBackAFlagThatACutShortRunLost) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  ASSERT_EQ(runTool({"status", file_.string()}, setTool()).status, 0);
  EXPECT_EQ(runTool({"fr", file_.string()}, withFaults(file_, "pwrite:2=KILL")).status, 1000 + SIGKILL);
  fs::remove(journalOf(file_));
  const Bytes torn = readBytes(file_);
  ASSERT_NE(torn, original_);
  expectRun(runTool({"status", file_.string()}, setTool()),
            lines({"1 file: 1 with a flag lost.",
                   "text.dat: a run on it was cut short where no journal could be kept, and one of its flags was "
                   "lost: choose Original to put it back."}),
            1);
  EXPECT_EQ(readBytes(file_), torn);
  expectRun(runTool({"original", file_.string()}, setTool()),
            lines({"The file is original now.",
                   "text.dat: original now. (A run on it had been cut short and lost a flag: the flag was put back.)"}),
            0);
  EXPECT_EQ(readBytes(file_), original_);
}

// A game update renamed over a file while a set is under way (here, while
// the set is paused before its first switch) is met as it is, recorded
// anew, and set; its original is what Original brings back.
TEST_F(Langswap, ThePlayersMeetAGameUpdateRenamedOverAFileMeanwhile) {
  if (emulator()) GTEST_SKIP() << "langswap-set's test copy, which stops before its switches, is a native build";
  ASSERT_EQ(runTool({"status", file_.string()}, setTool()).status, 0);
  Blocks updated = letterBlocks();
  updated[2].flag = flagOf('u');
  const Bytes fresh = buildImage(updated);
  Options options = setTool();
  options.program = LANGSWAP_SET_PAUSED_EXE;
  const Child child = startTool({"fr", file_.string()}, options);
  ASSERT_TRUE(stopped(child.pid));
  writeBytes(dir_ / "update.tmp", fresh);
  fs::rename(dir_ / "update.tmp", file_);
  kill(child.pid, SIGCONT);
  expectRun(finishTool(child),
            lines({"The file is French now.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "text.dat: French now."}),
            0);
  EXPECT_EQ(readBytes(file_), swapHeads(fresh, updated, 2));
  ASSERT_EQ(runTool({"original", file_.string()}, setTool()).status, 0);
  EXPECT_EQ(readBytes(file_), fresh);
}

// A folder of 40 files set with few descriptors to spare: the files held
// together for one journal are fewer where the descriptors run short, and
// one left without a second descriptor for its undo goes by its own run
// once the others are closed; every file is set, as file by file it would
// be, and no journal is left.
TEST_F(Langswap, ThePlayersSetAFolderWithFewDescriptorsToSpare) {
  if (windows()) GTEST_SKIP() << "a POSIX limit";
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  std::vector<fs::path> files;
  for (int i = 10; i < 50; ++i) files.push_back(game / ("text" + std::to_string(i) + ".dat"));
  for (const rlim_t limit : {rlim_t{10}, rlim_t{16}, rlim_t{30}}) {
    SCOPED_TRACE(std::to_string(limit) + " descriptors");
    for (const fs::path& file : files) writeBytes(file, original_);
    Options options = underLimit(RLIMIT_NOFILE, limit);
    options.program = setToolPath();
    const Result set = runTool({"fr", game.string()}, options);
    EXPECT_EQ(set.status, 0) << set.out;
    EXPECT_EQ(set.out.substr(0, set.out.find('\n')), "All 40 files are French now.");
    for (const fs::path& file : files) {
      EXPECT_EQ(readBytes(file), swappedFor(2)) << file.filename();
      EXPECT_FALSE(fs::exists(journalOf(file))) << file.filename();
    }
    EXPECT_FALSE(fs::exists(batchJournalOf(files.front())));
  }
}

}  // namespace
}  // namespace langswap::test
