// The tool among other programs: locks it takes and waits for, the standard
// streams it starts without or whose line nobody reads, runs at once on one
// file, and signals that come in the middle of a run.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/reference.hpp"
#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

// Before Linux 3.15 a file opened by a run cannot be locked on its own: the
// run takes the lock of the process instead.
TEST_F(Langswap, LocksTheFileWhereOpenFileLocksAreMissing) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const std::string when = whenOnFile(dir_, original_, "fr", "fcntl", 1, 1);
  ASSERT_NE(when, "");
  const fs::path trace = dir_ / "trace";
  expectRun(runTool({"fr", file_.string()},
                    traced(trace, "fcntl", {"-e", "inject=fcntl:error=EINVAL:when=" + when})),
            kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
  const std::vector<Call> locks = fileCalls(readTrace(trace, file_), "fcntl");
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_TRUE(locks[1].text.find(", F_SETLK, {l_type=F_WRLCK, l_whence=SEEK_SET, l_start=0, l_len=0})") !=
                  std::string::npos &&
              locks[1].text.ends_with(" = 0"))
      << locks[1].text;
}

// The shell's idiom `flock FILE command` holds a lock of another kind, on
// another open file: the run does not wait for it.
TEST_F(Langswap, RunsUnderTheShellsFlock) {
  Options options;
  options.wrapper = {"flock", file_.string()};
  expectRun(runTool({"fr", file_.string()}, options), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
}

// A program that holds a POSIX lock on the file makes a run wait; one that
// keeps it past the run's wait makes it give up, with the file as it was.
// (The lock goes when this process closes any descriptor of the file: the
// file is read only once it is released.)
TEST_F(Langswap, WaitsForAProgramThatLocksTheFileButNotForEver) {
  if (windows()) GTEST_SKIP() << "Wine keeps locks of its own";
  const int fd = open(file_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &whole), 0);
  const auto written = backdate(file_);
  const auto start = std::chrono::steady_clock::now();
  expectRun(runTool({"fr", file_.string()}), line("Error: The file is in use by another program!"), 248);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9)) << "it did not wait";
  EXPECT_EQ(fs::last_write_time(file_), written);

  const Child child = startTool({"fr", file_.string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(info.si_pid, 0) << "the run did not wait for the lock";
  close(fd);
  expectRun(finishTool(child), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2)) << "the first run changed the file, or the second did not";
}

// Started without standard streams, the tool must not open the file as one
// of them, where a line printed would land in it: not even where the null
// device cannot be had to stand in for them (a bare chroot). The streams are
// closed by a shell that then becomes the tool, so that strace's own files
// do not take their places; strace follows the null device and the file
// alone, so that its when= counts the tool's openings of the null device.
TEST_F(Langswap, NeverOpensTheFileAsAStandardStream) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const fs::path trace = dir_ / "trace";
  const struct {
    std::string closes;
    int count;
  } closings[] = {{"1>&-", 1}, {"0<&- 1>&- 2>&-", 3}};
  for (const auto& [closes, count] : closings) {
    for (const bool noNullDevice : {false, true}) {
      SCOPED_TRACE(closes + (noNullDevice ? ", no /dev/null" : ""));
      writeBytes(file_, original_);
      std::vector<std::string> more = {"-P", "/dev/null", "-P", file_.string()};
      if (noNullDevice) {
        more.insert(more.end(), {"-e", "inject=openat:error=ENOENT:when=1.." + std::to_string(count)});
      }
      Options options = traced(trace, "", more);
      options.program = "/bin/sh";
      const std::string line = "exec " + closes + "; exec \"$0\" \"$@\"";
      EXPECT_EQ(runTool({"-c", line, toolPath(), "fr", file_.string()}, options).status, 0);
      EXPECT_EQ(readBytes(file_), swappedFor(2)) << "the line landed in the file";
      const std::vector<Call> calls = readTrace(trace, file_);
      const auto failed = std::count_if(calls.begin(), calls.end(), [](const Call& call) {
        return call.text.find("\"/dev/null\"") != std::string::npos &&
               call.text.find("(INJECTED)") != std::string::npos;
      });
      EXPECT_EQ(failed, noNullDevice ? count : 0);
      const auto opening = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
        return call.name == "openat" && call.text.find(file_.string()) != std::string::npos;
      });
      ASSERT_NE(opening, calls.end());
      EXPECT_GT(std::stoi(opening->text.substr(opening->text.rfind(" = ") + 3)), 2) << opening->text;
    }
  }
}

// A closed or full standard output loses the line, never the status: a
// script that retries on failure must not swap the file back.
TEST_F(Langswap, TheStatusFollowsTheFileWhenNobodyReadsTheLine) {
  Options unread;
  unread.outputClosed = true;
  Options full;
  full.outputFull = true;
  for (const Options& lost : {unread, full}) {
    SCOPED_TRACE(lost.outputFull ? "full" : "closed");
    writeBytes(file_, original_);
    const Result run = runTool({"fr", file_.string()}, lost);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readBytes(file_), swappedFor(2));
    EXPECT_EQ(runTool({"xx", file_.string()}, lost).status, 254);
  }
}

// Four loops of `runs` runs each, started together on `file`: every run
// works on the result of the one before, so an even number of runs in all
// gives the file back.
void expectRunsTakeTurns(const fs::path& file, int runs, const Options& options = {}) {
  const Bytes image = buildImage(farBlocks(std::size_t{1} << 20));
  writeBytes(file, image);
  std::vector<std::vector<Result>> results(4);
  std::vector<std::thread> loops;
  for (auto& loop : results) {
    loops.emplace_back([&] {
      for (int i = 0; i < runs; ++i) loop.push_back(runTool({"zh-Hant", file.string()}, options));
    });
  }
  for (std::thread& loop : loops) loop.join();
  for (const auto& loop : results) {
    for (const Result& run : loop) expectRun(run, kDone, 0);
  }
  EXPECT_TRUE(readBytes(file) == image) << "the file does not end as it began";
}

TEST_F(Langswap, ConcurrentRunsTakeTurns) { expectRunsTakeTurns(file_, 25); }

// Where the file system cannot lock (the fault library fails the lock with
// ENOLCK for every run), runs started together still take turns, by a lock
// of their own in the user's runtime folder.
TEST_F(Langswap, RunsTakeTurnsWhereTheFileSystemCannotLock) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  expectRunsTakeTurns(file_, 10, withFaults(file_, "fcntl:1=ENOLCK"));
}

// A line appended to a file already past the file-size limit fails to be
// written: the run ends with its status, not by the limit's signal, whether
// it ended before it held any signal (a tag refused) or while it held them
// (the limit below the flags refuses the run, -7).
TEST_F(Langswap, AFileSizeLimitOnTheLineDoesNotEndTheRun) {
  if (windows()) GTEST_SKIP() << "a POSIX limit and its signal";
  const fs::path output = dir_ / "output";
  const struct {
    std::string tag;
    int status;
  } cases[] = {{"xx", 254}, {"fr", 249}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    writeBytes(output, Bytes(100, 'x'));
    Options options = underLimit(RLIMIT_FSIZE, 50);
    options.outputFile = output;
    const Result run = runTool({c.tag, file_.string()}, options);
    EXPECT_EQ(run.status, c.status) << "ended by signal " << run.status - 1000;
    EXPECT_EQ(readBytes(file_), original_);
    EXPECT_EQ(readBytes(output), Bytes(100, 'x'));
  }
}

// Block 0's new flag reaches the file first and block 9's last. A signal of
// any kind that comes in between must not leave the two with the same flag:
// every run either finishes, or ends with the file as it was. The write of
// block 0's flag is slowed down by strace, so that each signal of the first
// rounds comes in between; the others come at a random moment of a run.
TEST_F(Langswap, AnInterruptedRunFinishesOrLeavesTheFileAsItWas) {
  if (windows()) GTEST_SKIP() << "POSIX signals would end Wine, not reach the tool";
  const Blocks blocks = farBlocks(std::size_t{64} << 20);
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 9);
  writeBytes(file_, original);

  // How long a whole run takes here, to pick moments within it.
  const auto start = std::chrono::steady_clock::now();
  expectRun(runTool({"zh-Hant", file_.string()}), kDone, 0);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const Bytes* current = &swapped;  // what the file holds now

  std::mt19937 rng(20261214);
  std::uniform_int_distribution<std::int64_t> moment(0, runTime.count());
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};
  const bool slowed = !untraceable();
  // The first write on the file, after the journal's.
  const std::string firstWrite = slowed ? whenOnFile(dir_, original, "zh-Hant", "pwrite64", 1, 1) : "";
  ASSERT_TRUE(!slowed || !firstWrite.empty());
  const int file = open(file_.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  for (int round = 0; round < 24; ++round) {
    const int signal = signals[round % 6];
    const bool atTheWrite = slowed && round < 12;
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
    Options options =
        atTheWrite ? traced(dir_ / "trace", "pwrite64",
                            {"-e", "inject=pwrite64:delay_exit=300000:when=" + firstWrite})
                   : Options{};
    options.limits = {{RLIMIT_CORE, 0}};  // SIGQUIT would dump a core
    const Child child = startTool({"zh-Hant", file_.string()}, options);
    ASSERT_GT(child.pid, 0) << std::strerror(errno);
    pid_t target = child.pid;
    if (atTheWrite) {
      target = childOf(child.pid);  // the tool, not strace
      ASSERT_GT(target, 0);
      // Until block 0's flag has changed: the tool is then inside its first
      // write, delayed, and has not yet written block 9's.
      const Flag before = blocks[current == &original ? 0 : 9].flag;
      // Whether the run has ended is asked first: a flag unchanged after it
      // had ended is one that the run never wrote.
      for (Flag seen = before; seen == before;) {
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
        ASSERT_EQ(pread(file, seen.data(), kFlagSize, kChainStart), kFlagSize);
        ASSERT_TRUE(info.si_pid == 0 || seen != before) << "the run ended before its first write";
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
    }
    kill(target, signal);
    const Result run = finishTool(child);
    if (run.status == 0) {
      EXPECT_EQ(run.out, kDone);
      current = current == &original ? &swapped : &original;
    } else {
      EXPECT_FALSE(atTheWrite) << "a run that had begun to write ended with " << run.status;
    }
    ASSERT_TRUE(readBytes(file_) == *current) << "the file was torn; status " << run.status;
    EXPECT_FALSE(fs::exists(journalOf(file_))) << "a journal was left";
  }
  close(file);
}

// A run whose standard output is a full pipe that nobody reads has swapped
// the file, synced and closed it: it holds every signal but the two that no
// process can hold (the real-time ones that the C library keeps for itself
// too), and waits a few seconds at most for room for its line, which is then
// lost, the status kept.
TEST_F(Langswap, AFullStandardOutputHoldsAFinishedRunAFewSecondsAtMost) {
  if (windows()) GTEST_SKIP() << "POSIX signals and pipes";
  Options stuck;
  stuck.outputStuck = true;
  const auto start = std::chrono::steady_clock::now();
  const Child child = startTool({"fr", file_.string()}, stuck);
  ASSERT_GT(child.pid, 0);
  // Once the file has changed, the run holds its signals until it ends.
  while (readBytes(file_) == original_) {
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    ASSERT_TRUE(info.si_pid == 0 || readBytes(file_) != original_) << "the run ended unchanged";
  }
  // Under an emulator, /proc shows the emulator's own mask, not the one that
  // it keeps for the run.
  if (!emulator()) {
    std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
    std::string held;
    for (std::string text; std::getline(status, text);) {
      if (text.starts_with("SigBlk:")) held = text.substr(text.find_first_not_of(" \t", 7));
    }
    const std::uint64_t all = ~std::uint64_t{0};
    const std::uint64_t unholdable =
        std::uint64_t{1} << (SIGKILL - 1) | std::uint64_t{1} << (SIGSTOP - 1);
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llx",
                  static_cast<unsigned long long>(all & ~unholdable));
    EXPECT_EQ(held, expected) << "not every signal is held";
  }
  const Result run = finishTool(child);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readBytes(file_), swappedFor(2));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "held by its line";
}

// SIGTERM while the room under a flag is reserved, and signal 32, which the
// C library keeps for itself, during the first write: both are held, and the
// run finishes.
TEST_F(Langswap, SignalsInTheReservationAndTheWritesAreHeld) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Blocks blocks = holeBlocks(std::size_t{1} << 20);
  const Bytes image = buildImage(blocks);
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 9));
  writeSparse(file_, image);
  for (const std::string signal : {"TERM", "32"}) {
    SCOPED_TRACE(signal);
    const std::string call = signal == "TERM" ? "fallocate" : "pwrite64";
    const Result run = runTool({"zh-Hant", file_.string()},
                               traced(dir_ / "trace", call, {"-e", "inject=" + call + ":signal=" + signal + ":when=1"}));
    expectRun(run, kDone, 0);
    EXPECT_TRUE(readBytes(file_) == swapped);
    writeSparse(file_, image);
  }
}

}  // namespace
}  // namespace langswap::test
