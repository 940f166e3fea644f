// langswap-set as players' paths run it: files set to a language whatever
// state they are in, never toggled back by the same command; a file that
// another program holds, said at once; a file that a killed run left torn,
// put right first; its exact lines and status, and the files' bytes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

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
  } cases[] = {
      {"openat:error=EACCES",
       {"The file is not French.",
        "text.dat: it is read-only, or in a folder that you may not change: make it writable, or copy the "
        "game to a folder of your own."},
       true},
      {"openat:error=EISDIR", {"The file is not French.", "text.dat: it is a folder: choose the files in it."}, true},
      {"openat:error=EMFILE", {"The file is not French.", "text.dat: it could not be opened."}, true},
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
    SCOPED_TRACE(c.fault);
    fs::remove_all(dir_ / "state");
    writeBytes(file_, original_);
    const std::string call = c.fault.substr(0, c.fault.find(':'));
    Options options = traced(trace, call, {"-P", file_.string(), "-e", "inject=" + c.fault});
    options.program = setToolPath();
    expectRun(runTool({"fr", file_.string()}, options), lines(c.lines), 1);
    if (c.asItWas) {
      EXPECT_EQ(readBytes(file_), original_);
      EXPECT_FALSE(fs::exists(journalOf(file_)));
    } else {
      const Bytes torn = readBytes(file_);
      EXPECT_TRUE(torn != original_ && torn != swappedFor(2)) << "not torn";
      EXPECT_TRUE(fs::exists(journalOf(file_)));
    }
    const Result again = runTool({"fr", file_.string()}, setTool());
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(readBytes(file_), swappedFor(2));
  }
}

// A folder stands for its files whose names end in one of the extensions
// given (with or without the dot), or, with none, for those that hold the
// ten blocks; never for the files of its folders.
TEST_F(Langswap, ThePlayersTakeAFoldersFilesByTheirExtension) {
  const fs::path game = dir_ / "game";
  fs::create_directories(game / "sub");
  for (const char* name : {"menu.dat", "items.dat", "menu.bak", "sub/deep.dat"}) {
    writeBytes(game / name, original_);
  }
  writeBytes(game / "readme.txt", Bytes(50, 'r'));
  expectRun(runTool({"fr", "--ext", ".dat", game.string()}, setTool()),
            lines({"Both files are French now.",
                   "2 files were met for the first time: the languages they were in then are kept as their originals.",
                   "items.dat: French now.", "menu.dat: French now."}),
            0);
  const Bytes french = swappedFor(2);
  EXPECT_EQ(readBytes(game / "menu.dat"), french);
  EXPECT_EQ(readBytes(game / "items.dat"), french);
  EXPECT_EQ(readBytes(game / "menu.bak"), original_);
  EXPECT_EQ(readBytes(game / "sub/deep.dat"), original_);
  expectRun(runTool({"status", "--ext", "dat", "--ext", ".bak", game.string()}, setTool()),
            lines({"3 files: 2 French, 1 original.",
                   "1 file was met for the first time: the languages it was in then are kept as its original.",
                   "items.dat: French.", "menu.bak: original.", "menu.dat: French."}),
            0);
  expectRun(runTool({"status", game.string()}, setTool()),
            lines({"3 files: 2 French, 1 original.", "items.dat: French.", "menu.bak: original.",
                   "menu.dat: French."}),
            0);
}

// What the players' front end cannot use is said, with its status.
TEST_F(Langswap, ThePlayersSayWhatTheyCannotUse) {
  const fs::path notes = dir_ / "notes.txt";
  writeBytes(notes, Bytes(50, 'n'));
  expectRun(runTool({"fr", "--", notes.string(), (dir_ / "missing.dat").string()}, setTool()),
            lines({"0 of 2 files are French now; 2 are not.",
                   "notes.txt: not a game text file: it does not hold ten language blocks.",
                   "missing.dat: there is no such file."}),
            1);
  EXPECT_EQ(readBytes(notes), Bytes(50, 'n'));
  const Result unknown = runTool({"xx", file_.string()}, setTool());
  EXPECT_TRUE(unknown.out.starts_with(line("\"xx\" is none of the tags, nor original or status."))) << unknown.out;
  EXPECT_EQ(unknown.status, 2);
  const Result option = runTool({"fr", "--force", file_.string()}, setTool());
  EXPECT_TRUE(option.out.starts_with(line("\"--force\" is no option of langswap-set."))) << option.out;
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(readBytes(file_), original_);
}

}  // namespace
}  // namespace langswap::test
