// The journal beside the file: a run killed anywhere, or whose undo failed,
// leaves a file that the next run puts right; a run that cannot make a
// journal goes on without one.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/support.hpp"
#include "testsupport/reference.hpp"

namespace langswap::test {
namespace {

// What the file holds, named.
std::string stateOf(const Bytes& file, const Bytes& original, const Bytes& swapped) {
  return file == original ? "original" : file == swapped ? "swapped" : "torn";
}

// Runs the tool under strace, which kills it (SIGKILL, which no program can
// hold) on the entry of the `number`th call of `name`.
Options killedAt(const std::string& name, int number) {
  Options options;
  options.wrapper = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                     "inject=" + name + ":signal=KILL:when=" + std::to_string(number)};
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  return options;
}

// A run killed on the entry of each of its system calls in turn, up to the
// one that prints its line (after it, a coverage build writes its data files,
// which a kill would leave broken), then one more run of the same tag: the
// file ends as one or two whole runs leave it, never torn, and no journal
// stays beside it. Prints the kill points from the file's opening on.
TEST_F(Langswap, NoKillLeavesAFileThatTheNextRunDoesNotPutRight) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Bytes swapped = swappedFor(2);
  const fs::path trace = dir_ / "calls.trace";
  Options everything;
  everything.wrapper = {"strace", "-qq", "-o", trace.string(), "-e", "trace=all"};
  everything.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  expectRun(runTool({"fr", file_.string()}, everything), kDone, 0);
  const std::vector<Call> calls = readTrace(trace, file_);
  ASSERT_GT(calls.size(), 20u);
  bool opened = false;
  bool printed = false;
  std::string table;
  int torn = 0;
  for (const Call& call : calls) {
    if (call.name == "execve") continue;  // strace's own start of the tool
    if (printed) break;
    SCOPED_TRACE(call.text);
    writeBytes(file_, original_);
    const Result killed = runTool({"fr", file_.string()}, killedAt(call.name, call.number));
    ASSERT_EQ(killed.status, 1000 + SIGKILL) << "the run was not killed";
    const std::string state = stateOf(readBytes(file_), original_, swapped);
    const bool journal = fs::exists(journalOf(file_));
    if (state == "torn") {
      ++torn;
      EXPECT_TRUE(journal) << "torn with no journal beside it";
    }
    expectRun(runTool({"fr", file_.string()}), kDone, 0);
    // Put right, a torn file is as it was; then the run swaps it.
    const Bytes& expected = state == "swapped" ? original_ : swapped;
    const Bytes after = readBytes(file_);
    EXPECT_TRUE(after == expected) << "killed: " << state << ", then " << stateOf(after, original_, swapped);
    EXPECT_FALSE(fs::exists(journalOf(file_))) << "a journal was left";
    opened = opened || call.text.find(file_.string()) != std::string::npos;
    printed = call.text.find("Done!") != std::string::npos;
    if (opened) {
      std::string killedAt = call.name + " #" + std::to_string(call.number);
      killedAt.resize(std::max<std::size_t>(killedAt.size(), 20), ' ');
      table += "  " + killedAt + call.text.substr(0, 44) + "\n      the file " + state +
               (journal ? ", its journal beside it" : "") + "; the next run: " +
               stateOf(after, original_, swapped) + "\n";
    }
  }
  EXPECT_GT(torn, 0) << "no kill fell between the writes";
  std::printf("Killed on the entry of each call, then run again:\n%s", table.c_str());
}

// Forty copies of the flags: 42 writes. Killed before the 2nd, the 20th and
// the last, the run leaves the file torn and its journal, and the next run
// puts the file right and then swaps it.
TEST_F(Langswap, AKillAmongManyWritesIsPutRight) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Bytes image = buildImage(blocks_, alternatingCopies(blocks_, 40));
  ASSERT_EQ(referenceWrites(image, 1).size(), 42u);
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 1));
  for (const std::size_t nth : {2u, 20u, 42u}) {
    SCOPED_TRACE(nth);
    const std::string when = whenOnFile(dir_, image, "en-US", "pwrite64", nth, nth);
    ASSERT_NE(when, "");
    writeBytes(file_, image);
    EXPECT_EQ(runTool({"en-US", file_.string()},
                      traced(dir_ / "trace", "pwrite64",
                             {"-e", "inject=pwrite64:signal=KILL:when=" + when}))
                  .status,
              1000 + SIGKILL);
    EXPECT_EQ(stateOf(readBytes(file_), image, swapped), "torn");
    EXPECT_TRUE(fs::exists(journalOf(file_)));
    expectRun(runTool({"en-US", file_.string()}), kDone, 0);
    EXPECT_TRUE(readBytes(file_) == swapped) << "not put right and swapped";
    EXPECT_FALSE(fs::exists(journalOf(file_)));
  }
}

// The journal is whole and on storage, its name too, before the first byte
// of the file is written; it goes once the file's bytes are synced.
TEST_F(Langswap, SyncsTheJournalAndItsFolderBeforeTheFirstWrite) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const fs::path trace = dir_ / "trace";
  expectRun(runTool({"fr", file_.string()}, traced(trace, "pwrite64,fsync,unlink,write,writev")), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
  const std::vector<Call> calls = readTrace(trace, file_);
  const auto resultOf = [](const Call& call) { return call.text.substr(call.text.rfind(" = ") + 3); };
  const auto onFd = [](const Call& call, const std::string& fd) {
    return call.text.starts_with(call.name + "(" + fd + ",") || call.text.starts_with(call.name + "(" + fd + ")");
  };
  std::string journalFd = "?";
  std::string folderFd = "?";
  std::ptrdiff_t journalWritten = -1, journalSynced = -1, folderSynced = -1, firstWrite = -1,
                 fileSynced = -1, removed = -1, done = -1;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const auto at = static_cast<std::ptrdiff_t>(i);
    if (call.name == "openat" && call.text.find(journalOf(file_).string() + "\", O_RDWR|O_CREAT") != std::string::npos) {
      journalFd = resultOf(call);
    } else if (call.name == "openat" && call.text.find("\"" + dir_.string() + "\", O_RDONLY") != std::string::npos) {
      folderFd = resultOf(call);
    } else if (call.name == "pwrite64" && onFd(call, journalFd) && journalWritten < 0) {
      journalWritten = at;
    } else if (call.name == "fsync" && onFd(call, journalFd) && journalSynced < 0) {
      journalSynced = at;
    } else if (call.name == "fsync" && onFd(call, folderFd) && folderSynced < 0) {
      folderSynced = at;
      folderFd = "?";
    } else if (call.onFile && call.name == "pwrite64" && firstWrite < 0) {
      firstWrite = at;
    } else if (call.onFile && call.name == "fsync") {
      fileSynced = at;
    } else if (call.name == "unlink" && call.text.find(journalOf(file_).string()) != std::string::npos) {
      removed = at;
    } else if ((call.name == "write" || call.name == "writev") &&
               call.text.find("Done!") != std::string::npos) {
      done = at;
    }
    if (call.name == "close" && onFd(call, journalFd)) journalFd = "?";
  }
  EXPECT_GE(journalWritten, 0) << "no journal written";
  EXPECT_LT(journalWritten, journalSynced);
  EXPECT_LT(journalSynced, firstWrite) << "the journal was not synced before the first write";
  EXPECT_GE(folderSynced, 0) << "the folder was not synced";
  EXPECT_LT(folderSynced, firstWrite) << "the folder was not synced before the first write";
  EXPECT_LT(firstWrite, fileSynced);
  EXPECT_LT(fileSynced, removed) << "the journal went before the file's sync";
  EXPECT_LT(removed, done);
}

// An undo that fails (-9) leaves the journal, the one record of the file's
// bytes: the next run puts the file right.
TEST_F(Langswap, AFailedUndoLeavesTheJournalForTheNextRun) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Blocks blocks = farBlocks(10'000);
  const Bytes image = buildImage(blocks);
  const Bytes swapped = swapHeads(image, blocks, 9);
  const std::string when = whenOnFile(dir_, image, "zh-Hant", "pwrite64", 2, 3);
  ASSERT_NE(when, "");
  writeBytes(file_, image);
  expectRun(runTool({"zh-Hant", file_.string()},
                    traced(dir_ / "trace", "pwrite64", {"-e", "inject=pwrite64:error=EIO:when=" + when})),
            kUnableToRestore, 247);
  EXPECT_EQ(stateOf(readBytes(file_), image, swapped), "torn");
  EXPECT_TRUE(fs::exists(journalOf(file_)));
  expectRun(runTool({"zh-Hant", file_.string()}), kDone, 0);
  EXPECT_TRUE(readBytes(file_) == swapped) << "not put right and swapped";
  EXPECT_FALSE(fs::exists(journalOf(file_)));
}

// Where the journal cannot be written whole and synced, the run goes on
// without it, leaves nothing of it, and swaps the file as before.
TEST_F(Langswap, GoesOnWithoutAJournalThatCannotBeWritten) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const struct {
    std::string name;
    std::string call;
    int number;  // among the run's calls of its name: the journal's come first
    std::string fault;
  } cases[] = {
      {"the journal's write", "pwrite64", 1, "error=ENOSPC"},
      {"the journal's sync", "fsync", 1, "error=EIO"},
      {"the folder's sync", "fsync", 2, "error=EINVAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file_, original_);
    expectRun(runTool({"fr", file_.string()},
                      traced(dir_ / "trace", c.call,
                             {"-e", "inject=" + c.call + ":" + c.fault + ":when=" + std::to_string(c.number)})),
              kDone, 0);
    const std::vector<Call> calls = readTrace(dir_ / "trace", file_);
    const auto faulted = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
      return call.name == c.call && call.number == c.number;
    });
    ASSERT_NE(faulted, calls.end());
    EXPECT_FALSE(faulted->onFile) << faulted->text;
    EXPECT_NE(faulted->text.find("(INJECTED)"), std::string::npos);
    EXPECT_EQ(readBytes(file_), swappedFor(2));
    EXPECT_FALSE(fs::exists(journalOf(file_)));
  }
}

// A name so long that the journal's, 18 characters longer, is more than the
// file system takes: the run swaps the file, without a journal.
TEST_F(Langswap, GoesOnWithoutAJournalWhereItsNameIsTooLong) {
  const fs::path file = dir_ / (std::string(250, 'n') + ".dat");
  writeBytes(file, original_);
  expectRun(runTool({"fr", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), swappedFor(2));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
      << "something beside the file and text.dat";
}

// A folder in which no file can be made while its files can be written (an
// immutable folder: root can write anywhere else): the run swaps the file,
// without a journal.
TEST_F(Langswap, GoesOnWithoutAJournalWhereTheFolderTakesNoNewFile) {
  if (windows()) GTEST_SKIP() << "an ext4 folder's attribute";
  const Mount disk(dir_, "ext4", "16M", "");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path folder = disk.point() / "text";
  fs::create_directory(folder);
  const fs::path file = folder / "text.dat";
  writeBytes(file, original_);
  ASSERT_EQ(std::system(("chattr +i '" + folder.string() + "'").c_str()), 0);
  const int probe = open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_LT(probe, 0) << "a file could be made in the folder";
  if (probe >= 0) close(probe);
  expectRun(runTool({"fr", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), swappedFor(2));
  EXPECT_FALSE(fs::exists(journalOf(file)));
  expectRun(runTool({"fr", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), original_);
  ASSERT_EQ(std::system(("chattr -i '" + folder.string() + "'").c_str()), 0);
}

}  // namespace
}  // namespace langswap::test
