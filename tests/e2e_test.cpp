// The built executable on real temporary files: the exact bytes it prints,
// its exit status as the shell sees it, and the exact bytes of the file after.
// LANGSWAP_E2E_EXE and LANGSWAP_E2E_EMULATOR in the environment point it at a
// cross build: a Windows one run under Wine, or an ARM64 one under qemu-user.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/languages.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // 0 to 255, as the shell sees it; 1000 + the signal that ended it
};

struct Limit {
  int resource;
  rlim_t value;
};

struct Options {
  std::optional<Limit> limit;
  bool outputClosed = false;          // standard output a pipe that nobody reads
  bool outputFull = false;            // standard output a full device
  std::vector<std::string> wrapper;   // a command that runs the tool, as strace
  std::vector<std::pair<std::string, std::string>> environment;  // set for the tool
};

Options underLimit(int resource, rlim_t value) {
  Options options;
  options.limit = Limit{resource, value};
  return options;
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // read ends of its standard output and error
  int err = -1;
};

// The emulator that runs a Windows build, or nothing for a native one.
std::optional<std::string> emulator() {
  const char* value = std::getenv("LANGSWAP_E2E_EMULATOR");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

// Whether the tool is a Windows build (run under Wine).
bool windows() {
  const char* exe = std::getenv("LANGSWAP_E2E_EXE");
  return exe != nullptr && std::string_view(exe).ends_with(".exe");
}

// One line as the tool prints it: Windows writes its line breaks as CR LF.
std::string line(const std::string& text) { return text + (windows() ? "\r\n" : "\n"); }

// Starts the tool with `args`; the caller must finish it.
Child startTool(const std::vector<std::string>& args, const Options& options = {}) {
  std::vector<std::string> words = options.wrapper;
  if (const auto wine = emulator()) words.push_back(*wine);
  const char* exe = std::getenv("LANGSWAP_E2E_EXE");
  words.push_back(exe != nullptr ? exe : LANGSWAP_EXE);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The environment is built here: between fork and exec only
  // async-signal-safe calls are allowed, as other threads may be running.
  std::vector<std::string> settings;
  for (const auto& [name, value] : options.environment) settings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);

  // Close-on-exec, so that tools started at once by other threads do not
  // hold each other's pipes open.
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  if (options.outputClosed) {
    close(out[0]);
    out[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(options.outputFull ? open("/dev/full", O_WRONLY) : out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (options.limit) {
      const rlimit value{options.limit->value, options.limit->value};
      if (setrlimit(options.limit->resource, &value) != 0) _exit(127);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Collects what the tool printed and how it ended.
Result finishTool(const Child& child) {
  Result run;
  pollfd fds[] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  std::string* texts[] = {&run.out, &run.err};
  int open = (child.out >= 0) + (child.err >= 0);
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  waitpid(child.pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
  return run;
}

Result runTool(const std::vector<std::string>& args, const Options& options = {}) {
  return finishTool(startTool(args, options));
}

// One line on standard output, the status, and nothing on standard error.
void expectRun(const Result& run, const std::string& out, int status) {
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.err, "");
}

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

Bytes readHead(const fs::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  Bytes head(count);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
  return head;
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Writes `bytes` leaving holes where whole 4 KiB pages are zero.
void writeSparse(const fs::path& path, const Bytes& bytes) {
  constexpr std::size_t kPage = 4096;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  for (std::size_t at = 0; at < bytes.size(); at += kPage) {
    const std::size_t count = std::min(kPage, bytes.size() - at);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::all_of(first, first + static_cast<std::ptrdiff_t>(count), [](auto b) { return b == 0; })) {
      continue;
    }
    ASSERT_EQ(pwrite(fd, bytes.data() + at, count, static_cast<off_t>(at)),
              static_cast<ssize_t>(count));
  }
  close(fd);
}

// Sets the file's modification time a day back and returns it as the file
// system keeps it: a run that writes to the file moves it to now.
fs::file_time_type backdate(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
  return fs::last_write_time(path);
}

// Ten blocks whose block 0 has a body of `body` bytes, so that the heads of
// blocks 1 to 9 lie that far from block 0's.
Blocks farBlocks(std::size_t body) {
  Blocks blocks = letterBlocks();
  blocks[0].body = Bytes(body, 'x');
  return blocks;
}

class Langswap : public testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "langswap-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    file_ = dir_ / "text.dat";
    writeBytes(file_, original_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What a run for block k makes of the worked example, or of `image` built
  // from the same blocks.
  Bytes swappedFor(std::uint32_t k) const { return swappedFor(k, original_); }
  Bytes swappedFor(std::uint32_t k, const Bytes& image) const {
    return swapHeads(image, blocks_, k);
  }

  const Blocks blocks_ = letterBlocks();
  const Bytes original_ = buildImage(blocks_);
  fs::path dir_;
  fs::path file_;
};

const std::string kDone = line("Done!");
const std::string kTooFew = line("Error: Too few arguments!");
const std::string kUnableToOpen = line("Error: Unable to open the file!");
const std::string kOutOfMemory = line("Something went wrong!");
const std::string kUnableToRead = line("Error: Unable to read the file!");
const std::string kNoChain = line("Error: The file does not hold ten language blocks!");
const std::string kUnableToWrite = line("Error: Unable to write the file!");

TEST_F(Langswap, EachTagSwapsBlockZeroWithItsOwnBlock) {
  for (std::uint32_t k = 1; k <= 9; ++k) {
    const std::string tag(kLanguageTags[k - 1]);
    SCOPED_TRACE(tag);
    writeBytes(file_, original_);
    expectRun(runTool({tag, file_.string()}), kDone, 0);
    EXPECT_EQ(readBytes(file_), swappedFor(k));
  }
}

TEST_F(Langswap, TheSameTagTwiceGivesTheFileBack) {
  EXPECT_EQ(runTool({"ko", file_.string()}).status, 0);
  EXPECT_EQ(runTool({"ko", file_.string()}).status, 0);
  EXPECT_EQ(readBytes(file_), original_);
}

TEST_F(Langswap, IgnoresArgumentsAfterThePath) {
  expectRun(runTool({"de", file_.string(), "fr", "--help"}), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(4));
}

TEST_F(Langswap, TooFewArguments) {
  const auto written = backdate(file_);
  for (const auto& args : {std::vector<std::string>{}, {"fr"}, {file_.string()}}) {
    SCOPED_TRACE(args.size());
    expectRun(runTool(args), kTooFew, 255);
  }
  EXPECT_EQ(readBytes(file_), original_);
  EXPECT_EQ(fs::last_write_time(file_), written);
}

// Tags are whole and case-sensitive; the line echoes the argument as typed,
// and the file is not even opened, so a missing one does not matter.
TEST_F(Langswap, RejectsNearMissTags) {
  const auto written = backdate(file_);
  const std::string missing = (dir_ / "missing").string();
  for (const std::string tag :
       {"EN-US", "en-us", "en", "pt-br", "zh-hant", "", "es-41", "es-4190", "fr ",
        "%s%n%x", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"}) {
    for (const std::string& path : {file_.string(), missing}) {
      SCOPED_TRACE(tag + " " + path);
      expectRun(runTool({tag, path}), line("Argument \"" + tag + "\" is not valid!"), 254);
    }
  }
  EXPECT_EQ(readBytes(file_), original_);
  EXPECT_EQ(fs::last_write_time(file_), written);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Langswap, CannotOpenAMissingFileOrADirectory) {
  const fs::path missing = dir_ / "missing";
  const auto written = backdate(dir_);
  for (const fs::path& path : {missing, dir_}) {
    SCOPED_TRACE(path);
    expectRun(runTool({"fr", path.string()}), kUnableToOpen, 253);
  }
  EXPECT_EQ(fs::last_write_time(dir_), written);
  EXPECT_FALSE(fs::exists(missing)) << "a missing file was created";
}

TEST_F(Langswap, OpensAPathInKoreanAndChinese) {
  const fs::path folder = dir_ / "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xea\xb2\x8c\xec\x9e\x84" /
                          "\xe4\xb8\xad\xe6\x96\x87\xe9\x81\x8a\xe6\x88\xb2";  // 한국어 게임/中文遊戲
  fs::create_directories(folder);
  const fs::path file = folder / "\xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8.dat";  // 텍스트.dat
  writeBytes(file, original_);
  expectRun(runTool({"zh-Hant", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), swappedFor(9));
}

// Windows limits a path to 260 characters unless the program says it can
// take more. Wine does not enforce the limit, so under Wine this guards the
// code that opens such paths against breaking, not against the limit itself.
TEST_F(Langswap, OpensAPathOfMoreThan300Characters) {
  const fs::path folder = dir_ / std::string(120, 'a') / std::string(120, 'b');
  fs::create_directories(folder);
  const fs::path file = folder / (std::string(80, 'c') + ".dat");
  ASSERT_GT(file.string().size(), 300u);
  writeBytes(file, original_);
  expectRun(runTool({"es", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), swappedFor(5));
}

TEST_F(Langswap, CannotMeasureAFifo) {
  if (windows()) GTEST_SKIP() << "a FIFO is a Linux file";
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto written = backdate(fifo);
  expectRun(runTool({"fr", fifo.string()}), kUnableToRead, 251);
  EXPECT_EQ(fs::last_write_time(fifo), written);
}

TEST_F(Langswap, RefusesAFileOfFourGibibytesOrMore) {
  // Sparse: the blocks, then a hole up to 4 GiB + 1 byte. The length does not
  // fit in 32 bits, so reading it whole is refused before any allocation.
  fs::resize_file(file_, (std::uintmax_t{1} << 32) + 1);
  const auto written = backdate(file_);
  expectRun(runTool({"fr", file_.string()}), kUnableToRead, 251);
  EXPECT_EQ(fs::file_size(file_), (std::uintmax_t{1} << 32) + 1);
  EXPECT_EQ(readHead(file_, original_.size()), original_);
  EXPECT_EQ(fs::last_write_time(file_), written);
}

TEST_F(Langswap, MeasuresAFileOfMoreThanTwoGibibytes) {
  // Sparse, 2 GiB + 1 byte, its chain broken by block 0's body length: the
  // length is taken and the file read whole (a 32-bit seek would fail, and
  // give -5), and then the chain does not fit.
  const Bytes head = withFlag(original_, 53 + 10, flagOf(0xee));
  writeBytes(file_, head);
  constexpr std::uintmax_t kLength = (std::uintmax_t{1} << 31) + 1;
  fs::resize_file(file_, kLength);
  const auto written = backdate(file_);
  expectRun(runTool({"fr", file_.string()}), kNoChain, 250);
  EXPECT_EQ(fs::file_size(file_), kLength);
  EXPECT_EQ(readHead(file_, head.size()), head);
  EXPECT_EQ(fs::last_write_time(file_), written);
}

TEST_F(Langswap, RefusesAFileWithoutTheWholeChain) {
  for (const std::size_t length : {0u, 1u, 53u, 287u}) {
    SCOPED_TRACE(length);
    const Bytes image(original_.begin(), original_.begin() + static_cast<std::ptrdiff_t>(length));
    writeBytes(file_, image);
    const auto written = backdate(file_);
    expectRun(runTool({"it", file_.string()}), kNoChain, 250);
    EXPECT_EQ(readBytes(file_), image);
    EXPECT_EQ(fs::last_write_time(file_), written);
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define LANGSWAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LANGSWAP_SANITIZED 1
#endif
#endif

TEST_F(Langswap, ReportsAnAllocationFailure) {
#ifdef LANGSWAP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  if (emulator()) GTEST_SKIP() << "an address-space limit would stop the emulator itself";
  // A sparse 1 GiB file under a 256 MiB address-space limit.
  constexpr std::uintmax_t kLength = std::uintmax_t{1} << 30;
  fs::resize_file(file_, kLength);
  const auto written = backdate(file_);
  expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_AS, rlim_t{256} << 20)),
            kOutOfMemory, 252);
  EXPECT_EQ(fs::file_size(file_), kLength);
  EXPECT_EQ(readHead(file_, original_.size()), original_);
  EXPECT_EQ(fs::last_write_time(file_), written);
#endif
}

// A write that would pass the file-size limit is refused before any byte is
// written, with the system's default action for it: the run is not killed.
TEST_F(Langswap, AFileSizeLimitBelowTheLengthLeavesTheFileAsItWas) {
  if (windows()) GTEST_SKIP() << "a size limit would stop Wine itself";
  // Bigger than a coverage build's data files, written under the same limit.
  const Bytes image = buildImage(blocks_, Bytes(200'000, 'z'));
  const auto length = static_cast<rlim_t>(image.size());
  for (const rlim_t limit : {length / 2, length - 1}) {
    SCOPED_TRACE(limit);
    writeBytes(file_, image);
    expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_FSIZE, limit)),
              kUnableToWrite, 249);
    EXPECT_EQ(readBytes(file_), image);
  }
  expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_FSIZE, length)), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2, image));
}

// A file with holes where the disk has no room to fill them: the space is
// reserved before the first byte is written, or the file is left alone.
TEST_F(Langswap, NoSpaceForTheHolesLeavesTheFileAsItWas) {
  if (windows()) GTEST_SKIP() << "Windows builds reserve no space for a file's holes";
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "mounting a 4 MiB tmpfs needs root: " << std::strerror(errno);
  }
  const Blocks blocks = farBlocks(std::size_t{64} << 20);
  Bytes image = buildImage(blocks);
  std::fill_n(image.begin() + blockStart(blocks, 0) + kHeadSize, blocks[0].body.size(), 0);
  const fs::path file = small / "text.dat";
  writeSparse(file, image);
  const Result run = runTool({"fr", file.string()});
  const Bytes after = readBytes(file);
  umount2(small.c_str(), MNT_DETACH);
  expectRun(run, kUnableToWrite, 249);
  EXPECT_TRUE(after == image) << "the file changed";
}

// The file is on storage before "Done!": its last write is followed by a
// sync, and the line comes after that.
TEST_F(Langswap, SyncsTheFileBeforeSayingDone) {
  if (windows()) GTEST_SKIP() << "traces the Linux system calls of a Linux build";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  const fs::path trace = dir_ / "trace";
  Options traced;
  traced.wrapper = {"strace", "-qq", "-o", trace.string(), "-e",
                    "trace=openat,close,write,pwrite64,writev,fsync,fdatasync"};
  traced.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // no leak check under ptrace
  const Result run = runTool({"fr", file_.string()}, traced);
  expectRun(run, kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));

  // The calls on the file's descriptor from its open to its close: the
  // descriptor may be reused afterwards, as by a coverage build's data files.
  const std::regex opened("openat\\(AT_FDCWD, \"" + file_.string() + "\", O_RDWR.*\\) = (\\d+)");
  std::ifstream in(trace);
  std::string fd;
  bool open = false;
  int index = 0;
  int wrote = -1;
  int synced = -1;
  int done = -1;
  for (std::string call; std::getline(in, call); ++index) {
    std::smatch match;
    if (fd.empty() && std::regex_match(call, match, opened)) {
      fd = match[1];
      open = true;
    }
    if (call.starts_with("write(1, \"Done!")) done = index;
    if (!open) continue;
    if (std::regex_search(call, std::regex("^(write|pwrite64|writev)\\(" + fd + ","))) wrote = index;
    if (std::regex_search(call, std::regex("^(fsync|fdatasync)\\(" + fd + "\\)"))) synced = index;
    if (call.starts_with("close(" + fd + ")")) open = false;
  }
  ASSERT_NE(fd, "") << "the trace shows no open of the file";
  ASSERT_GE(wrote, 0) << "the trace shows no write to the file";
  EXPECT_LT(wrote, synced) << "no sync after the last write";
  EXPECT_LT(synced, done) << "\"Done!\" before the sync";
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

// Runs started together on one file take turns: each works on the result of
// the one before, so an even number of runs gives the file back.
TEST_F(Langswap, ConcurrentRunsTakeTurns) {
  // The far block's head is written last, long after block 0's.
  const Bytes image = buildImage(farBlocks(std::size_t{1} << 20));
  writeBytes(file_, image);
  constexpr int kLoops = 4;
  constexpr int kRuns = 25;
  std::vector<std::vector<Result>> results(kLoops);
  std::vector<std::thread> loops;
  for (auto& runs : results) {
    loops.emplace_back([&] {
      for (int i = 0; i < kRuns; ++i) runs.push_back(runTool({"zh-Hant", file_.string()}));
    });
  }
  for (std::thread& loop : loops) loop.join();
  for (const auto& runs : results) {
    for (const Result& run : runs) expectRun(run, kDone, 0);
  }
  EXPECT_TRUE(readBytes(file_) == image) << "the file does not end as it began";
}

// Block 0's new flag reaches the file first and the far block's last; a
// signal in between must not leave the two holding the same flag. Every run
// either finishes, or ends with the file as it was.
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

  std::mt19937 rng(20261213);
  std::uniform_int_distribution<std::int64_t> moment(0, runTime.count());
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  const int file = open(file_.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  int interruptedWrites = 0;
  for (int round = 0; round < 36; ++round) {
    const int signal = signals[round % 3];
    const bool atTheWrite = round % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + (atTheWrite ? ", at the write" : ""));
    const Child child = startTool({"zh-Hant", file_.string()});
    ASSERT_GT(child.pid, 0) << std::strerror(errno);
    bool writing = false;
    if (atTheWrite) {
      // Until block 0's flag changes, or the run has ended without it.
      const Flag before = blocks[current == &original ? 0 : 9].flag;
      Flag seen{};
      siginfo_t info{};
      while (true) {
        ASSERT_EQ(pread(file, seen.data(), kFlagSize, kChainStart), kFlagSize);
        if (seen != before) {
          writing = true;
          break;
        }
        info.si_pid = 0;
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT), 0)
            << std::strerror(errno);
        if (info.si_pid != 0) break;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
    }
    kill(child.pid, signal);
    const Result run = finishTool(child);
    const Bytes after = readBytes(file_);
    if (run.status == 0) {
      EXPECT_EQ(run.out, kDone);
      current = current == &original ? &swapped : &original;
    } else {
      EXPECT_FALSE(writing) << "a run that had begun to write ended with " << run.status;
    }
    interruptedWrites += writing;
    ASSERT_TRUE(after == *current) << "the file was torn; status " << run.status;
  }
  close(file);
  EXPECT_GT(interruptedWrites, 0) << "no signal came while a run was writing";
}

}  // namespace
}  // namespace langswap::test
