// Faults that befall a run and the undo: no memory for a piece of the file or
// for the undo, another program cutting the file short under the scan, a
// file-size limit, full disks, and every failure of a system call after the
// open, each with the status it gives and what the file then holds; and how
// much memory a run takes.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/changes.hpp"
#include "engine/scan.hpp"
#include "testsupport/reference.hpp"
#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define LANGSWAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LANGSWAP_SANITIZED 1
#endif
#endif

// What a failed or finished run leaves in the file, in the tables below.
enum class After {
  kUntouched,  // as it was, its time and blocks too
  kOriginal,   // its bytes as they were
  kSwapped,
  kTorn,       // block 0's flag written, block 9's not (or not put back)
};

void expectFileAfter(After after, const fs::path& file, const Bytes& image, const Bytes& swapped,
                     const Bytes& torn, fs::file_time_type written, std::int64_t blocksBefore) {
  const Bytes now = readBytes(file);
  switch (after) {
    case After::kUntouched:
      EXPECT_EQ(fs::last_write_time(file), written) << "the file was written";
      EXPECT_EQ(blocksOf(file), blocksBefore) << "the file's blocks changed";
      [[fallthrough]];
    case After::kOriginal:
      EXPECT_TRUE(now == image) << "the file is not as it was";
      break;
    case After::kSwapped:
      EXPECT_TRUE(now == swapped) << "the flags are not swapped";
      break;
    case After::kTorn:
      EXPECT_TRUE(now == torn) << "not torn as said";
      break;
  }
}

// The longest file the tool measures, 4 GiB - 1, switches under an
// address-space limit of 64 MiB: a run holds a piece of the file at a time,
// never the whole.
TEST_F(Langswap, SwitchesTheLongestFileInLittleMemory) {
#ifdef LANGSWAP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  if (emulator()) GTEST_SKIP() << "an address-space limit would stop the emulator itself";
  constexpr std::uintmax_t kLength = (std::uintmax_t{1} << 32) - 1;
  fs::resize_file(file_, kLength);
  expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_AS, rlim_t{64} << 20)), kDone, 0);
  EXPECT_EQ(fs::file_size(file_), kLength);
  EXPECT_EQ(readHead(file_, original_.size()), swappedFor(2));
#endif
}

// No memory for the record of the scan's writes or for the piece of the file
// that it reads: strace fails the system's call for it, the first or the
// second mapping of a piece's size or more, and every call after it that
// could give memory (malloc then tries the heap, and another mapping).
TEST_F(Langswap, ReportsAnAllocationFailure) {
#ifdef LANGSWAP_SANITIZED
  GTEST_SKIP() << "the sanitizers' own mappings are as large";
#else
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Bytes image = buildImage(blocks_, Bytes(std::size_t{2} << 20, 'z'));
  writeBytes(file_, image);
  const fs::path trace = dir_ / "trace";
  ASSERT_EQ(runTool({"fr", file_.string()}, traced(trace, "mmap,brk")).status, 0);
  const std::vector<Call> calls = readTrace(trace, file_);
  for (const int nth : {1, 2}) {
    SCOPED_TRACE(nth == 1 ? "the record" : "the piece");
    std::vector<std::string> faults;
    int heap = 0;   // brk calls before it
    int large = 0;  // mappings of a piece's size or more
    for (const Call& call : calls) {
      heap += call.name == "brk";
      // mmap(NULL, SIZE, PROT_READ|PROT_WRITE, MAP_PRIVATE|MAP_ANONYMOUS, -1, 0): not a
      // library that the loader maps.
      if (call.name == "mmap" && call.text.starts_with("mmap(NULL, ") &&
          call.text.find("MAP_ANONYMOUS") != std::string::npos &&
          std::stoull(call.text.substr(call.text.find(", ") + 2)) >= kPieceSize && ++large == nth) {
        faults = {"-e", "inject=mmap:error=ENOMEM:when=" + std::to_string(call.number) + "+",
                  "-e", "inject=brk:retval=0:when=" + std::to_string(heap + 1) + "+"};
        break;
      }
    }
    ASSERT_FALSE(faults.empty()) << "no such mapping";
    writeBytes(file_, image);
    const auto written = backdate(file_);
    expectRun(runTool({"fr", file_.string()}, traced(dir_ / "faulted", "mmap,brk", faults)), kOutOfMemory, 252);
    EXPECT_TRUE(readBytes(file_) == image) << "the file changed";
    EXPECT_EQ(fs::last_write_time(file_), written);
  }
#endif
}

// Another program changes the file while a run reads it: cuts it short
// before the scan (the tail, into the chain, to nothing), or cuts or grows it
// after, or cuts it and gives it its length back (as a slow read lets it).
// The run ends with -5 and the file as the other program left it, never with
// a write. The test copy of the tool stops before and after its scan; a run
// whose scan fails never reaches the second stop.
TEST_F(Langswap, AFileChangedUnderTheScanIsLeftAsTheOtherProgramLeftIt) {
  if (emulator()) GTEST_SKIP() << "the tool's test copy, which stops at the scan, is a native build";
  enum At { kBefore, kAfter };  // the scan
  const Bytes image = buildImage(blocks_, alternatingCopies(blocks_, 150'000));
  const struct {
    std::string name;
    At at;
    std::uintmax_t length;  // the file cut or grown to
    bool lengthBack;        // and then given its length back
  } cases[] = {
      {"the tail cut before the scan", kBefore, std::uintmax_t{3} << 19, false},
      {"the chain cut before the scan", kBefore, 200, false},
      {"cut to nothing before the scan", kBefore, 0, false},
      {"cut after the scan", kAfter, std::uintmax_t{1} << 16, false},
      {"grown after the scan", kAfter, image.size() + 1, false},
      {"cut and given its length back before the scan", kBefore, std::uintmax_t{1} << 20, true},
      {"cut and given its length back after the scan", kAfter, std::uintmax_t{1} << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file_, image);
    Options options;
    options.program = LANGSWAP_PAUSED_EXE;
    const Child child = startTool({"fr", file_.string()}, options);
    ASSERT_GT(child.pid, 0);
    Bytes left = image;
    fs::file_time_type written;
    for (const At at : {kBefore, kAfter}) {
      if (!stopped(child.pid)) {
        EXPECT_EQ(at, kAfter) << "the run ended before the scan";
        EXPECT_EQ(c.at, kBefore) << "the run ended in the scan";
        break;
      }
      if (at == c.at) {
        // The system's times move in ticks of a few milliseconds: a change
        // within the tick of the one before would not show in them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fs::resize_file(file_, c.length);
        left.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(c.length, left.size())));
        left.resize(static_cast<std::size_t>(c.length), 0);
        if (c.lengthBack) {
          fs::resize_file(file_, image.size());
          left.resize(image.size(), 0);
        }
      }
      written = backdate(file_);
      kill(child.pid, SIGCONT);
    }
    expectRun(finishTool(child), kUnableToRead, 251);
    EXPECT_TRUE(readBytes(file_) == left) << "the file is not as the other program left it";
    EXPECT_EQ(fs::last_write_time(file_), written);
  }
}

// A run reads the file in pieces: the most memory it holds, up to the end
// of its scan, is not 4 MiB more for a file of 64 MiB than for one of 1 MiB.
TEST_F(Langswap, ARunsMemoryDoesNotGrowWithTheFile) {
  if (emulator()) GTEST_SKIP() << "the tool's test copy, which stops at the scan, is a native build";
  std::map<std::size_t, std::uint64_t> peak;  // KiB after the scan, by the file's MiB
  for (const std::size_t mib : {1u, 64u}) {
    writeBytes(file_, buildImage(blocks_, Bytes((mib << 20) - original_.size(), 'z')));
    Options options;
    options.program = LANGSWAP_PAUSED_EXE;
    const Child child = startTool({"fr", file_.string()}, options);
    ASSERT_GT(child.pid, 0);
    for (int stop = 0; stop < 2 && stopped(child.pid); ++stop) {
      if (stop == 1) peak[mib] = memoryOf(child.pid, "VmHWM");
      kill(child.pid, SIGCONT);
    }
    expectRun(finishTool(child), kDone, 0);
  }
  ASSERT_GT(peak[1], 0u) << "no figure from /proc";
  EXPECT_LT(peak[64], peak[1] + (std::uint64_t{4} << 10)) << "KiB at most for 1 MiB: " << peak[1];
}

// More copies of the flags than a run records one by one, the last of them
// 48 MiB from the others: the undo needs a copy of all the bytes in between,
// which a run holds once. An address-space limit that does not admit it
// refuses the run before its first write; one that admits it once, though
// not twice, lets the run swap the file.
TEST_F(Langswap, HoldsTheBytesOfTheUndoOnce) {
#ifdef LANGSWAP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  if (emulator()) GTEST_SKIP() << "an address-space limit would stop the emulator itself";
  Bytes tail = alternatingCopies(blocks_, kRecordedWrites + 100);
  tail.resize(tail.size() + (std::size_t{48} << 20), 0);  // a hole, on the disk
  tail.insert(tail.end(), blocks_[0].flag.begin(), blocks_[0].flag.end());
  const Bytes image = buildImage(blocks_, tail);
  const std::vector<std::uint32_t> writes = referenceWrites(image, 1);
  ASSERT_EQ(writes.back(), image.size() - kFlagSize) << "the last copy is not written";
  writeSparse(file_, image);
  const auto written = backdate(file_);
  expectRun(runTool({"en-US", file_.string()}, underLimit(RLIMIT_AS, rlim_t{40} << 20)),
            kOutOfMemory, 252);
  EXPECT_TRUE(readBytes(file_) == image) << "the file changed";
  EXPECT_EQ(fs::last_write_time(file_), written);
  expectRun(runTool({"en-US", file_.string()}, underLimit(RLIMIT_AS, rlim_t{80} << 20)), kDone, 0);
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 1));
  EXPECT_TRUE(readBytes(file_) == swapped);
#endif
}

// 20,000 copies of the flags 2,600 bytes apart, over 48 MiB: the run keeps
// each copy's own bytes, not the stretch between the first and the last, and
// swaps the file in an address space of 40 MiB, which the stretch alone would
// pass.
TEST_F(Langswap, ManyCopiesFarApartTakeTheMemoryOfTheirOwnBytes) {
#ifdef LANGSWAP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  if (emulator()) GTEST_SKIP() << "an address-space limit would stop the emulator itself";
  Bytes tail;
  for (std::size_t copy = 0; copy < 20'000; ++copy) {
    const Flag& flag = blocks_[copy % 2].flag;
    tail.insert(tail.end(), flag.begin(), flag.end());
    tail.resize(tail.size() + 2'600, 0);
  }
  const Bytes image = buildImage(blocks_, tail);
  ASSERT_EQ(referenceWrites(image, 1).size(), 20'002u);
  ASSERT_GT(image.size(), std::size_t{48} << 20);
  writeSparse(file_, image);
  expectRun(runTool({"en-US", file_.string()}, underLimit(RLIMIT_AS, rlim_t{40} << 20)), kDone, 0);
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 1));
  EXPECT_TRUE(readBytes(file_) == swapped);
#endif
}

// A flag that would be written past the file-size limit is refused before any
// byte is written, with the system's default action for the limit: the run
// is not killed. Where the limit lies past the flags, the run goes on.
TEST_F(Langswap, AFileSizeLimitBelowAFlagLeavesTheFileAsItWas) {
  if (windows()) GTEST_SKIP() << "a size limit would stop Wine itself";
  // Bigger than a coverage build's data files, written under the same limit.
  const Blocks blocks = farBlocks(200'000);
  const Bytes image = buildImage(blocks, Bytes(100'000, 'z'));
  const auto flagEnd = static_cast<rlim_t>(blockStart(blocks, 2) + kFlagSize);
  for (const rlim_t limit : {flagEnd / 2, flagEnd - 1}) {
    SCOPED_TRACE(limit);
    writeBytes(file_, image);
    const auto written = backdate(file_);
    expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_FSIZE, limit)),
              kUnableToWrite, 249);
    EXPECT_EQ(readBytes(file_), image);
    EXPECT_EQ(fs::last_write_time(file_), written);
  }
  expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_FSIZE, flagEnd)), kDone, 0);
  EXPECT_EQ(readBytes(file_), swapHeads(image, blocks, 2));
}

// A flag to be written over a hole where the full disk has no block to give
// it. The run is refused before its first write, with the file's bytes, its
// blocks, its modification time and the disk's free space as they were; a
// Windows build, which reserves nothing, finds out at that write and undoes
// the one before it.
TEST_F(Langswap, NoRoomUnderAFlagLeavesTheFileAndTheDiskAsTheyWere) {
  const Blocks blocks = holeBlocks(std::size_t{64} << 20);
  const Bytes image = buildImage(blocks);
  ASSERT_EQ(referenceWrites(image, 9), (std::vector<std::uint32_t>{kChainStart, 8192}));
  const Mount disk(dir_, "ext4", "16M", "-m 0");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path file = disk.point() / "text.dat";
  writeSparse(file, image);
  fillUp(disk.point());
  ASSERT_EQ(freeBlocks(file), 0u) << "the disk is not full";
  const auto written = backdate(file);
  const std::int64_t blocksBefore = blocksOf(file);
  const Result run = runTool({"zh-Hant", file.string()});
  expectRun(run, kUnableToWrite, 249);
  EXPECT_TRUE(readBytes(file) == image) << "the file changed";
  if (windows()) return;
  EXPECT_EQ(blocksOf(file), blocksBefore);
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(freeBlocks(file), 0u);
}

// On a copy-on-write file system every overwrite needs new room. On a full
// one a run either finishes or leaves the file as it was, also when its sync
// or its close fails: never one flag swapped and the other not.
TEST_F(Langswap, AFullCopyOnWriteDiskNeverTearsTheFile) {
  if (windows()) GTEST_SKIP() << "a Linux file system";
  const Mount disk(dir_, "btrfs", "256M", "");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path file = disk.point() / "text.dat";
  const Blocks blocks = farBlocks(std::size_t{1} << 20);
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 9);
  writeBytes(file, original);
  fillUp(disk.point());
  const Bytes* current = &original;
  const bool traceable = !untraceable();
  std::vector<std::string> faults = {""};
  if (traceable) faults.insert(faults.end(), {"fsync", "close"});
  // The file's first sync and close, numbered in the first run, on this full
  // disk: whether the journal's calls come before them depends on its room,
  // and where the first write already finds none, there are none to fail.
  std::map<std::string, std::string> whenOf;
  const fs::path trace = dir_ / "trace";
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    if (!fault.empty() && whenOf[fault].empty()) continue;
    Options options;
    if (!fault.empty()) {
      options = traced(trace, fault, {"-e", "inject=" + fault + ":error=EIO:when=" + whenOf[fault]});
    } else if (traceable) {
      options = traced(trace, "fsync");
    }
    const Result run = runTool({"zh-Hant", file.string()}, options);
    if (run.status == 0) current = current == &original ? &swapped : &original;
    EXPECT_TRUE(run.status == 0 || run.status == 249) << run.out;
    EXPECT_TRUE(readBytes(file) == *current) << "the file was torn; status " << run.status;
    EXPECT_FALSE(fs::exists(journalOf(file))) << "a journal was left";
    if (!traceable) continue;
    const std::vector<Call> calls = readTrace(trace, file);
    for (const std::string name : {"fsync", "close"}) {
      const std::vector<Call> onFile = fileCalls(calls, name);
      if (fault.empty() && !onFile.empty()) whenOf[name] = std::to_string(onFile.front().number);
    }
    if (!fault.empty()) {
      const std::vector<Call> onFile = fileCalls(calls, fault);
      ASSERT_FALSE(onFile.empty());
      EXPECT_TRUE(onFile.front().text.ends_with("(INJECTED)")) << "the fault missed the file";
    }
  }
}

// Every way the system can fail a run once it has the file, made to happen
// by strace at the n-th call of its kind on the file: the status, and what
// the file then holds.
TEST_F(Langswap, EveryFailureAfterTheOpenLeavesTheFileAsTheStatusSays) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  // What flags are written over: kNear, two heads a page apart, which the
  // run reads in one call.
  enum class Image { kFar, kNear, kHole, kTwoHoles };
  const struct {
    std::string name;
    std::string call;
    std::size_t first;  // its calls on the file that fail, from 1
    std::size_t last;
    std::string fault;
    Image image;
    std::string out;
    int status;
    After after;
  } cases[] = {
      // The ten block heads are read first, then the file (one piece), then
      // what the writes replace.
      {"reading a block head", "pread64", 1, 1, "error=EIO", Image::kFar, kUnableToRead, 251, After::kUntouched},
      {"reading the file", "pread64", 11, 11, "error=EIO", Image::kFar, kUnableToRead, 251, After::kUntouched},
      {"taking the length again after the scan", "newfstatat", 4, 4, "error=EIO", Image::kFar, kUnableToRead, 251, After::kUntouched},
      {"reading what a write replaces", "pread64", 12, 12, "error=EIO", Image::kFar, kUnableToRead, 251, After::kUntouched},
      {"reading what two writes replace at once", "pread64", 12, 12, "error=EIO", Image::kNear, kUnableToRead, 251, After::kUntouched},
      {"no second descriptor for the undo", "dup", 1, 1, "error=EMFILE", Image::kFar, kUnableToWrite, 249, After::kUntouched},
      {"a lock the file system refuses", "fcntl", 1, 1, "error=ENOLCK", Image::kFar, kDone, 0, After::kSwapped},
      {"no fallocate on the file system", "fallocate", 1, 1, "error=EOPNOTSUPP", Image::kHole, kDone, 0, After::kSwapped},
      {"no room for the second hole", "fallocate", 2, 2, "error=ENOSPC", Image::kTwoHoles, kUnableToWrite, 249, After::kUntouched},
      {"the first write", "pwrite64", 1, 1, "error=ENOSPC", Image::kFar, kUnableToWrite, 249, After::kUntouched},
      {"the second write", "pwrite64", 2, 2, "error=EIO", Image::kFar, kUnableToWrite, 249, After::kOriginal},
      {"the sync", "fsync", 1, 1, "error=EIO", Image::kFar, kUnableToWrite, 249, After::kOriginal},
      {"the close", "close", 1, 1, "error=EIO", Image::kFar, kUnableToWrite, 249, After::kOriginal},
      {"the second write and its undo", "pwrite64", 2, 3, "error=EIO", Image::kFar, kUnableToRestore, 247, After::kTorn},
      {"the sync and the undo's sync", "fsync", 1, 2, "error=EIO", Image::kFar, kUnableToRestore, 247, After::kOriginal},
  };
  const fs::path trace = dir_ / "trace";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Blocks blocks = c.image == Image::kHole       ? holeBlocks(std::size_t{1} << 20)
                          : c.image == Image::kTwoHoles ? twoHoleBlocks()
                          : c.image == Image::kNear     ? farBlocks(3'000)
                                                        : farBlocks(10'000);
    const Bytes image = buildImage(blocks);
    Bytes swapped = image;
    ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 9));
    const std::string when = whenOnFile(dir_, image, "zh-Hant", c.call, c.first, c.last);
    ASSERT_NE(when, "") << "too few calls of " << c.call;
    writeSparse(file_, image);
    const auto written = backdate(file_);
    const std::int64_t blocksBefore = blocksOf(file_);
    expectRun(runTool({"zh-Hant", file_.string()},
                      traced(trace, c.call, {"-e", "inject=" + c.call + ":" + c.fault + ":when=" + when})),
              c.out, c.status);
    expectFileAfter(c.after, file_, image, swapped, withFlag(image, kChainStart, blocks[9].flag),
                    written, blocksBefore);
    // Only a failed undo leaves the journal, for the next run to put the
    // file right (journal_test.cpp).
    EXPECT_EQ(fs::exists(journalOf(file_)), c.status == 247);
    fs::remove(journalOf(file_));
  }
}

// Failures made by the fault library, which performs each call as the system
// would and then fails it: a close that really closes, a write that really
// writes its first bytes. The status, and what the file then holds.
TEST_F(Langswap, FaithfulFailuresLeaveTheFileAsTheStatusSays) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const struct {
    std::string name;
    std::string faults;
    bool hole;  // block 9's flag of zeros over a hole
    std::string out;
    int status;
    After after;
  } cases[] = {
      // The write of block 0's flag moves 4 of its 10 bytes, and its rest fails.
      {"a short write", "pwrite:1=short4,pwrite:2=EIO", false, kUnableToWrite, 249, After::kOriginal},
      // The undo must go through the spare descriptor: the file's is closed.
      {"the close, which closes", "fclose:1=EIO", false, kUnableToWrite, 249, After::kOriginal},
      {"the sync, and the undo's first write interrupted", "fsync:1=EIO,pwrite:3=EINTR", false,
       kUnableToWrite, 249, After::kOriginal},
      // Every span of the undo is tried: block 9's is put back.
      {"the sync, and the undo's first write", "fsync:1=EIO,pwrite:3=EIO", false, kUnableToRestore,
       247, After::kTorn},
      // Refused before the reservation, which would move the time and grow the blocks.
      {"no second descriptor, a flag over a hole", "dup:1=EMFILE", true, kUnableToWrite, 249,
       After::kUntouched},
      {"a lock interrupted", "fcntl:1=EINTR", false, kDone, 0, After::kSwapped},
      {"a file system that cannot lock", "fcntl:1=ENOLCK", false, kDone, 0, After::kSwapped},
      {"a lock without memory", "fcntl:1=ENOMEM", false, kUnableToOpen, 253, After::kUntouched},
      {"a lock that fails", "fcntl:1=EIO", false, kUnableToOpen, 253, After::kUntouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Blocks blocks = c.hole ? holeBlocks(std::size_t{1} << 20) : farBlocks(10'000);
    const Bytes image = buildImage(blocks);
    Bytes swapped = image;
    ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 9));
    writeSparse(file_, image);
    const auto written = backdate(file_);
    const std::int64_t blocksBefore = blocksOf(file_);
    expectRun(runTool({"zh-Hant", file_.string()}, withFaults(file_, c.faults)), c.out, c.status);
    expectFileAfter(c.after, file_, image, swapped, withFlag(image, kChainStart, blocks[9].flag),
                    written, blocksBefore);
  }
}

// Takes the file's pages out of the page cache, as a file that no program
// has read since the machine started.
void dropFromCache(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fsync(fd), 0);
  EXPECT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  close(fd);
}

// The heads of a file out of the cache are read around it: the descriptor's
// flags taken (the file's second fcntl, after its lock), then O_DIRECT set
// (the third) and taken off (the fourth) around the first head's read. A
// file system that refuses it, or a direct read that fails, leaves the plain
// read to read the heads, and the run as it would have been; a descriptor
// whose flags cannot be given back reads nothing more.
TEST_F(Langswap, HeadsReadAroundTheCacheFallBackToThePlainRead) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const Blocks blocks = farBlocks(10'000);
  const Bytes image = buildImage(blocks);
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 9));
  {
    // Numbered as a run without a fault makes them.
    writeSparse(file_, image);
    dropFromCache(file_);
    const fs::path log = dir_ / "calls";
    Options logged = withFaults(file_, "");
    logged.environment.emplace_back("LANGSWAP_FAULT_LOG", log.string());
    expectRun(runTool({"zh-Hant", file_.string()}, logged), kDone, 0);
    std::ifstream lines(log);
    std::size_t fcntls = 0;
    for (std::string line; std::getline(lines, line);) fcntls += line.starts_with("fcntl ");
    if (fcntls < 4) GTEST_SKIP() << "this file system reads the heads through the cache";
  }
  const struct {
    std::string name;
    std::string faults;
    std::string out;
    int status;
    After after;
  } cases[] = {
      {"O_DIRECT refused", "fcntl:3=EINVAL", kDone, 0, After::kSwapped},
      {"a direct read that fails", "pread:1=EIO", kDone, 0, After::kSwapped},
      {"a direct read cut short", "pread:1=short5", kDone, 0, After::kSwapped},
      {"the flags not given back", "fcntl:4=EIO", kUnableToRead, 251, After::kUntouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeSparse(file_, image);
    const auto written = backdate(file_);
    const std::int64_t blocksBefore = blocksOf(file_);
    dropFromCache(file_);
    expectRun(runTool({"zh-Hant", file_.string()}, withFaults(file_, c.faults)), c.out, c.status);
    expectFileAfter(c.after, file_, image, swapped, withFlag(image, kChainStart, blocks[9].flag),
                    written, blocksBefore);
  }
}

// A reservation that fails part of the way gives back what it took: the span
// past the record of writes runs over a hole of 1 MiB, on a disk with 256 KiB
// free. The run is refused with the file, its blocks and the disk's free
// space as they were.
TEST_F(Langswap, APartialReservationIsGivenBack) {
  if (windows()) GTEST_SKIP() << "Windows reserves nothing";
  const Mount disk(dir_, "ext4", "16M", "-m 0 -b 4096");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  Bytes tail = alternatingCopies(blocks_, kRecordedWrites + 100);
  tail.resize((tail.size() / 4096 + 2) * 4096, 'z');
  tail.resize(tail.size() + (std::size_t{1} << 20), 0);
  const Bytes after = alternatingCopies(blocks_, 2);
  tail.insert(tail.end(), after.begin(), after.end());
  const Bytes image = buildImage(blocks_, tail);
  ASSERT_GT(referenceWrites(image, 1).size(), kRecordedWrites + 1);
  const fs::path file = disk.point() / "text.dat";
  writeSparse(file, image);
  const fs::path spare = disk.point() / "spare";
  writeBytes(spare, Bytes(std::size_t{256} << 10, 'x'));
  fillUp(disk.point());
  fs::remove(spare);
  sync();
  const std::uint64_t freeBefore = freeBlocks(file);
  ASSERT_GT(freeBefore, 0u);
  ASSERT_LT(freeBefore * 4096, std::uint64_t{1} << 20) << "room for the whole hole";
  const auto written = backdate(file);
  const std::int64_t blocksBefore = blocksOf(file);
  expectRun(runTool({"en-US", file.string()}), kUnableToWrite, 249);
  EXPECT_TRUE(readBytes(file) == image) << "the file changed";
  EXPECT_EQ(blocksOf(file), blocksBefore) << "the reserved blocks were not given back";
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(freeBlocks(file), freeBefore);
}

// A flag over the start of a hole of 64 MiB reserves the block it is written
// to, not the rest of the hole: the file grows by at most a block per span.
TEST_F(Langswap, AFlagOverAHoleReservesAtMostABlockPerSpan) {
  if (windows()) GTEST_SKIP() << "Windows reserves nothing";
  const Mount disk(dir_, "ext4", "128M", "-m 0 -b 4096");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const Blocks blocks = holeBlocks(std::size_t{64} << 20);
  const Bytes image = buildImage(blocks);
  const fs::path file = disk.point() / "text.dat";
  writeSparse(file, image);
  const std::int64_t blocksBefore = blocksOf(file);
  expectRun(runTool({"zh-Hant", file.string()}), kDone, 0);
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 9));
  EXPECT_TRUE(readBytes(file) == swapped);
  EXPECT_LE(blocksOf(file) - blocksBefore, 2 * 4096 / 512) << "more than a block for each of two spans";
}

}  // namespace
}  // namespace langswap::test
