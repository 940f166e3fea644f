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
#include <sys/statvfs.h>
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
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/languages.hpp"
#include "app/plan.hpp"
#include "testsupport/images.hpp"
#include "testsupport/reference.hpp"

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
  std::vector<Limit> limits;
  bool outputClosed = false;          // standard output a pipe that nobody reads
  bool outputFull = false;            // standard output a full device
  std::vector<int> closedStreams;     // standard descriptors the tool starts without
  std::vector<std::string> wrapper;   // a command that runs the tool, as strace
  std::vector<std::pair<std::string, std::string>> environment;  // set for the tool
  std::optional<std::string> program;  // run in place of the tool, through the same emulator
};

Options underLimit(int resource, rlim_t value) {
  Options options;
  options.limits = {{resource, value}};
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

// The tool under test: the one built beside this program, or the one that
// LANGSWAP_E2E_EXE names.
std::string toolPath() {
  const char* exe = std::getenv("LANGSWAP_E2E_EXE");
  return exe != nullptr ? exe : LANGSWAP_EXE;
}

// Whether the tool is a Windows build (run under Wine).
bool windows() { return toolPath().ends_with(".exe"); }

// One line as the tool prints it: Windows writes its line breaks as CR LF.
std::string line(const std::string& text) { return text + (windows() ? "\r\n" : "\n"); }

// Starts the tool with `args`; the caller must finish it.
Child startTool(const std::vector<std::string>& args, const Options& options = {}) {
  std::vector<std::string> words = options.wrapper;
  if (const auto wine = emulator()) words.push_back(*wine);
  words.push_back(options.program.value_or(toolPath()));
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
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);  // nothing to read, nobody to wait for
    dup2(options.outputFull ? open("/dev/full", O_WRONLY) : out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (const int fd : options.closedStreams) close(fd);
    for (const Limit& limit : options.limits) {
      const rlimit value{limit.value, limit.value};
      if (setrlimit(limit.resource, &value) != 0) _exit(127);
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

// Ten blocks for zh-Hant whose block 9 has a flag of ten zero bytes, and whose
// block 0's body holds `zeros` zero bytes from offset 8192 on: written sparse,
// the run writes a flag over the first bytes of a hole (the zero bytes before
// it never make ten in a row).
Blocks holeBlocks(std::size_t zeros) {
  Blocks blocks = letterBlocks();
  blocks[9].flag = Flag{};
  blocks[0].body = Bytes(8192 - kChainStart - kHeadSize, 'x');
  blocks[0].body.resize(blocks[0].body.size() + zeros, 0);
  return blocks;
}

// Blocks 0 and 9 with flags of ten zero bytes, and two holes of 8 KiB in block
// 0's body, at 8192 and 24576: the run writes flags over both.
Blocks twoHoleBlocks() {
  Blocks blocks = letterBlocks();
  blocks[0].flag = blocks[9].flag = Flag{};
  Bytes& body = blocks[0].body;
  body.assign(8192 - kChainStart - kHeadSize, 'x');
  for (const bool hole : {true, false, true, false}) body.resize(body.size() + 8192, hole ? 0 : 'x');
  return blocks;
}

// `count` copies of the flags of blocks 0 and 1 in turn, each of which the
// scan for language 1 rewrites, with a flag's size of other bytes after each,
// so that they are written apart.
Bytes alternatingCopies(const Blocks& blocks, std::size_t count) {
  Bytes copies;
  for (std::size_t copy = 0; copy < count; ++copy) {
    const Flag& flag = blocks[copy % 2].flag;
    copies.insert(copies.end(), flag.begin(), flag.end());
    copies.insert(copies.end(), kFlagSize, 'z');
  }
  return copies;
}

// The offsets at which the reference writes a flag into `image`.
std::vector<std::uint32_t> referenceWrites(Bytes image, int language) {
  std::vector<std::uint32_t> offsets;
  referenceSwapFlags(image.data(), static_cast<std::uint32_t>(image.size()), language, &offsets);
  return offsets;
}

// Why the system calls of the tool cannot be traced here, if they cannot.
std::optional<std::string> untraceable() {
  if (emulator()) return "traces the system calls of a native build";
  if (std::system("strace -V >/dev/null 2>&1") != 0) return "needs strace";
  return std::nullopt;
}

// Runs the tool under strace, which writes the calls named in `calls` to
// `trace`, with those that open, copy and close a descriptor (readTrace
// follows the file's by them), and does what `more` asks: fault injection,
// which strace does only to calls that it traces.
Options traced(const fs::path& trace, const std::string& calls,
               const std::vector<std::string>& more = {}) {
  Options options;
  options.wrapper = {"strace", "-qq", "-o", trace.string(), "-e",
                     "trace=openat,dup,close" + (calls.empty() ? "" : "," + calls)};
  options.wrapper.insert(options.wrapper.end(), more.begin(), more.end());
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // no leak check under ptrace
  return options;
}

// One system call of a trace.
struct Call {
  std::string name;
  std::string text;    // the line as strace wrote it
  int number = 0;      // among the calls of its name, from 1: what strace's when= counts
  bool onFile = false;  // on a descriptor of the text file
};

// The calls of a trace, each marked when it works on a descriptor of `file`:
// one that opened it, or a copy of one.
std::vector<Call> readTrace(const fs::path& trace, const fs::path& file) {
  std::vector<Call> calls;
  std::map<std::string, int> numbers;
  std::set<std::string> fds;
  const std::string opening = "openat(AT_FDCWD, \"" + file.string() + "\", O_RDWR";
  std::ifstream in(trace);
  for (std::string text; std::getline(in, text);) {
    const std::size_t paren = text.find('(');
    const std::size_t equals = text.rfind(" = ");
    if (paren == std::string::npos || equals == std::string::npos) continue;
    Call call{text.substr(0, paren), text, 0, false};
    call.number = ++numbers[call.name];
    const std::string argument = text.substr(paren + 1, text.find_first_of(",)", paren) - paren - 1);
    const std::string result = text.substr(equals + 3, text.find(' ', equals + 3) - equals - 3);
    call.onFile = fds.contains(argument);
    if (text.starts_with(opening) || (call.name == "dup" && call.onFile)) fds.insert(result);
    if (call.name == "close" && call.onFile && result == "0") fds.erase(argument);
    calls.push_back(call);
  }
  return calls;
}

// The calls of `name` on the file, in order.
std::vector<Call> fileCalls(const std::vector<Call>& calls, const std::string& name) {
  std::vector<Call> found;
  for (const Call& call : calls) {
    if (call.onFile && call.name == name) found.push_back(call);
  }
  return found;
}

// What strace's when= must say to fail the `first` to `last` calls of `call`
// on the file in a run for `tag` on `image`: numbered in a run without the
// fault, on a copy of it in `dir`. Calls that only the fault brings about (an
// undo's, a read tried again) follow that run's last one. (Calls after them
// must not fail: a coverage build reads and writes its data files at exit.)
std::string whenOnFile(const fs::path& dir, const Bytes& image, const std::string& tag,
                       const std::string& call, std::size_t first, std::size_t last) {
  const fs::path copy = dir / "numbered.dat";
  const fs::path trace = dir / "numbered.trace";
  writeSparse(copy, image);
  if (runTool({tag, copy.string()}, traced(trace, call)).status != 0) return "";
  const std::vector<Call> calls = fileCalls(readTrace(trace, copy), call);
  const auto number = [&calls](std::size_t nth) {
    return nth <= calls.size() ? calls[nth - 1].number
                               : calls.back().number + static_cast<int>(nth - calls.size());
  };
  if (calls.size() < first) return "";
  return std::to_string(number(first)) + ".." + std::to_string(number(last));
}

// The process that `parent` has started, looked up in /proc.
pid_t childOf(pid_t parent) {
  for (int tries = 0; tries < 5000; ++tries) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream in(entry.path() / "stat");
      std::string stat;
      if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos) continue;
      std::istringstream fields(stat.substr(stat.rfind(')') + 2));
      std::string state;
      pid_t ppid = 0;
      if (fields >> state >> ppid && ppid == parent) return std::stoi(entry.path().filename());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// A small file system of `type` in an image file, mounted by the tool
// `mount -o loop`, and unmounted when it goes; `why` says why not when it
// could not be made or mounted (as where mounting needs root).
class Mount {
 public:
  Mount(const fs::path& dir, const std::string& type, const std::string& size,
        const std::string& options) : point_(dir / type) {
    const fs::path image = dir / (type + ".img");
    fs::create_directory(point_);
    const std::string make = "truncate -s " + size + " '" + image.string() + "' && mkfs." + type +
                             " -q " + options + " '" + image.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      why_ = "mkfs." + type + " is missing";
    } else if (std::system(("mount -o loop '" + image.string() + "' '" + point_.string() +
                            "' 2>/dev/null").c_str()) != 0) {
      why_ = "mounting a loop device needs root";
    } else {
      mounted_ = true;
    }
  }
  ~Mount() {
    if (mounted_) umount2(point_.c_str(), MNT_DETACH);
  }
  const fs::path& point() const { return point_; }
  const std::string& why() const { return why_; }
  bool mounted() const { return mounted_; }

 private:
  fs::path point_;
  std::string why_;
  bool mounted_ = false;
};

// Fills the file system that holds `dir` until it has not one block left.
void fillUp(const fs::path& dir) {
  const Bytes chunk(std::size_t{1} << 20, 0x5a);
  for (int file = 0; file < 64; ++file) {
    const int fd = open((dir / ("filler" + std::to_string(file))).c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) break;
    bool wrote = false;
    for (const std::size_t size : {chunk.size(), std::size_t{1024}}) {
      while (write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) wrote = true;
    }
    fsync(fd);
    close(fd);
    if (!wrote && file > 8) break;
  }
  sync();
}

// Blocks of the file system that holds `path` that a file may still take.
std::uint64_t freeBlocks(const fs::path& path) {
  struct statvfs info {};
  statvfs(path.c_str(), &info);
  return info.f_bavail;
}

// The blocks that `path` takes on its disk.
std::int64_t blocksOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_blocks;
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
  Bytes swappedFor(std::uint32_t k) const { return swapHeads(original_, blocks_, k); }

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
const std::string kUnableToRestore = line("Error: Unable to write the file, nor to restore it!");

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

// Where the manifest does not make the process's code page UTF-8 (Windows 10
// before 1903, or a manifest that is ignored), a name typed in another script
// must still open that file and no other: "ā" is "a" in Windows-1252. A copy
// of the tool whose manifest lacks the setting stands for such a system.
TEST_F(Langswap, OpensTheFileNamedWhateverTheCodePage) {
  if (!windows()) GTEST_SKIP() << "the code page of a Windows process";
  Bytes exe = readBytes(toolPath());
  const std::string setting = "activeCodePage";
  std::size_t replaced = 0;
  for (auto at = std::search(exe.begin(), exe.end(), setting.begin(), setting.end()); at != exe.end();
       at = std::search(at, exe.end(), setting.begin(), setting.end())) {
    at[static_cast<std::ptrdiff_t>(setting.size()) - 1] = 'x';  // an element Windows ignores
    ++replaced;
  }
  ASSERT_EQ(replaced, 2u) << "the manifest's code page setting is not where it was";
  const fs::path legacy = dir_ / "langswap-legacy.exe";
  writeBytes(legacy, exe);
  const fs::path accented = dir_ / "\xc4\x81.dat";  // ā.dat
  const fs::path plain = dir_ / "a.dat";
  writeBytes(accented, original_);
  writeBytes(plain, original_);
  Options options;
  options.program = legacy.string();
  expectRun(runTool({"fr", accented.string()}, options), kDone, 0);
  EXPECT_EQ(readBytes(accented), swappedFor(2));
  EXPECT_EQ(readBytes(plain), original_) << "another file was changed";
  const std::string hangul = "\xed\x95\x9c";  // 한
  expectRun(runTool({hangul, plain.string()}, options), line("Argument \"" + hangul + "\" is not valid!"),
            254);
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
  // Sparse: the blocks, then a hole up to 4 GiB. The length does not fit in
  // 32 bits, so reading it whole is refused before any allocation.
  fs::resize_file(file_, std::uintmax_t{1} << 32);
  const auto written = backdate(file_);
  expectRun(runTool({"fr", file_.string()}), kUnableToRead, 251);
  EXPECT_EQ(fs::file_size(file_), std::uintmax_t{1} << 32);
  EXPECT_EQ(readHead(file_, original_.size()), original_);
  EXPECT_EQ(fs::last_write_time(file_), written);
}

// Sparse, block 0's body a hole of 2 GiB, so that blocks 1 to 9 lie past it:
// the file is measured and read whole (a 32-bit seek would fail and give -5),
// and block 9's flag written at its offset past 2 GiB.
TEST_F(Langswap, SwapsAFlagPastTwoGibibytes) {
  constexpr std::uint32_t kHole = std::uint32_t{1} << 31;
  Bytes compact = buildImage(blocks_);
  for (std::uint32_t i = 0; i < kBodyLengthSize; ++i) {
    compact[kChainStart + kBodyLengthOffset + i] = static_cast<std::uint8_t>(kHole >> (8 * i));
  }
  const std::uint32_t split = kChainStart + kHeadSize;  // where the hole goes
  const int fd = open(file_.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, compact.data(), split, 0), static_cast<ssize_t>(split));
  const std::size_t rest = compact.size() - split;
  ASSERT_EQ(pwrite(fd, compact.data() + split, rest, off_t{kHole} + split), static_cast<ssize_t>(rest));
  close(fd);
  expectRun(runTool({"zh-Hant", file_.string()}), kDone, 0);

  const Bytes swapped = swapHeads(compact, blocks_, 9);
  EXPECT_EQ(fs::file_size(file_), std::uintmax_t{kHole} + compact.size());
  std::ifstream in(file_, std::ios::binary);
  Bytes head(split);
  Bytes tail(rest);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(split));
  in.seekg(std::streamoff{kHole} + split);
  in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(rest));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), swapped.begin())) << "block 0's head";
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), swapped.begin() + split)) << "past the hole";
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

// The longest file the tool measures, 4 GiB - 1, under an address-space limit.
TEST_F(Langswap, ReportsAnAllocationFailure) {
#ifdef LANGSWAP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  if (emulator()) GTEST_SKIP() << "an address-space limit would stop the emulator itself";
  constexpr std::uintmax_t kLength = (std::uintmax_t{1} << 32) - 1;
  fs::resize_file(file_, kLength);
  const auto written = backdate(file_);
  expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_AS, rlim_t{256} << 20)),
            kOutOfMemory, 252);
  EXPECT_EQ(fs::file_size(file_), kLength);
  EXPECT_EQ(readHead(file_, original_.size()), original_);
  EXPECT_EQ(fs::last_write_time(file_), written);
#endif
}

// More copies of the flags than a run records one by one, the last of them
// far from the others: the undo needs a copy of all the bytes in between,
// and an address-space limit that admits the file's image but not that copy
// refuses the run before its first write.
TEST_F(Langswap, ReportsNoMemoryForTheUndo) {
#ifdef LANGSWAP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  if (emulator()) GTEST_SKIP() << "an address-space limit would stop the emulator itself";
  Bytes tail = alternatingCopies(blocks_, kRecordedWrites + 100);
  tail.resize(tail.size() + (std::size_t{48} << 20), 0);  // a hole, on the disk
  tail.insert(tail.end(), blocks_[0].flag.begin(), blocks_[0].flag.end());
  const Bytes image = buildImage(blocks_, tail);
  ASSERT_EQ(referenceWrites(image, 1).back(), image.size() - kFlagSize) << "the last copy is not written";
  writeSparse(file_, image);
  const auto written = backdate(file_);
  expectRun(runTool({"en-US", file_.string()}, underLimit(RLIMIT_AS, rlim_t{80} << 20)),
            kOutOfMemory, 252);
  EXPECT_TRUE(readBytes(file_) == image) << "the file changed";
  EXPECT_EQ(fs::last_write_time(file_), written);
  expectRun(runTool({"en-US", file_.string()}), kDone, 0);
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
  std::vector<std::string> faults = {""};
  if (!untraceable()) faults.insert(faults.end(), {"fsync", "close"});
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    Options options;
    if (!fault.empty()) {
      const std::string when = whenOnFile(dir_, original, "zh-Hant", fault, 1, 1);
      ASSERT_NE(when, "");
      options = traced(dir_ / "trace", fault, {"-e", "inject=" + fault + ":error=EIO:when=" + when});
    }
    const Result run = runTool({"zh-Hant", file.string()}, options);
    if (run.status == 0) current = current == &original ? &swapped : &original;
    EXPECT_TRUE(run.status == 0 || run.status == 249) << run.out;
    EXPECT_TRUE(readBytes(file) == *current) << "the file was torn; status " << run.status;
  }
}

// An ordinary file of 64 MiB whose block 9 lies near its end: a run writes
// the two flags, 20 bytes in two calls, syncs them and only then says so.
TEST_F(Langswap, WritesTheTwoFlagsAloneAndSyncsThemBeforeSayingDone) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Blocks blocks = farBlocks(std::size_t{64} << 20);
  const Bytes image = buildImage(blocks);
  writeBytes(file_, image);
  const fs::path trace = dir_ / "trace";
  expectRun(runTool({"zh-Hant", file_.string()},
                    traced(trace, "write,pwrite64,writev,pwritev,fsync,fdatasync")),
            kDone, 0);
  EXPECT_TRUE(readBytes(file_) == swapHeads(image, blocks, 9)) << "not the two flags swapped";

  const std::vector<Call> calls = readTrace(trace, file_);
  std::vector<std::string> writes;
  std::ptrdiff_t lastWrite = -1;
  std::ptrdiff_t synced = -1;
  std::ptrdiff_t done = -1;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    if (call.text.starts_with("write(1, \"Done!")) done = static_cast<std::ptrdiff_t>(i);
    if (!call.onFile) continue;
    std::smatch sizes;
    if (call.name.find("write") != std::string::npos) {
      std::regex_search(call.text, sizes, std::regex(R"(, (\d+), (\d+)\)\s+= (-?\d+))"));
      writes.push_back(sizes[1].str() + " at " + sizes[2].str() + ": " + sizes[3].str());
      lastWrite = static_cast<std::ptrdiff_t>(i);
    }
    if (call.name == "fsync" || call.name == "fdatasync") synced = static_cast<std::ptrdiff_t>(i);
  }
  const std::string far = std::to_string(blockStart(blocks, 9));
  EXPECT_EQ(writes, (std::vector<std::string>{"10 at 53: 10", "10 at " + far + ": 10"}));
  EXPECT_LT(lastWrite, synced) << "no sync after the last write";
  EXPECT_LT(synced, done) << "\"Done!\" before the sync";
}

// A tail of 100,000 copies of the two flags, each of which the alternation
// rewrites: the file ends as the scan says, in a bounded number of writes.
TEST_F(Langswap, AFileFullOfCopiesOfTheFlagsTakesFewWrites) {
  const Bytes image = buildImage(blocks_, alternatingCopies(blocks_, 100'000));
  Bytes expected = image;
  ASSERT_TRUE(referenceSwapFlags(expected.data(), static_cast<std::uint32_t>(expected.size()), 1));
  writeBytes(file_, image);
  const fs::path trace = dir_ / "trace";
  const auto why = untraceable();
  expectRun(runTool({"en-US", file_.string()}, why ? Options{} : traced(trace, "pwrite64")),
            kDone, 0);
  EXPECT_TRUE(readBytes(file_) == expected) << "not what the scan makes of it";
  if (why) GTEST_SKIP() << "the writes are not counted: " << *why;
  EXPECT_LE(fileCalls(readTrace(trace, file_), "pwrite64").size(), kRecordedWrites + 1);
}

// Every way the system can fail a run once it has the file, made to happen
// by strace at the n-th call of its kind on the file: the status, and what
// the file then holds.
TEST_F(Langswap, EveryFailureAfterTheOpenLeavesTheFileAsTheStatusSays) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  enum class Image { kFar, kHole, kTwoHoles };  // what flags are written over
  enum class After { kOriginal, kUntouched, kSwapped, kTorn };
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
      // The stream reads once more after a read failed.
      {"a read that fails", "read", 1, 2, "error=EIO", Image::kFar, kUnableToRead, 251, After::kUntouched},
      {"reading what a write replaces", "pread64", 1, 1, "error=EIO", Image::kFar, kUnableToRead, 251, After::kUntouched},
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
    const Bytes after = readBytes(file_);
    switch (c.after) {
      case After::kUntouched:
        EXPECT_EQ(fs::last_write_time(file_), written) << "the file was written";
        EXPECT_EQ(blocksOf(file_), blocksBefore) << "the file's blocks changed";
        [[fallthrough]];
      case After::kOriginal:
        EXPECT_TRUE(after == image) << "the file is not as it was";
        break;
      case After::kSwapped:
        EXPECT_TRUE(after == swapped) << "the flags are not swapped";
        break;
      case After::kTorn:  // block 0's flag written, block 9's not
        EXPECT_TRUE(after == withFlag(image, kChainStart, blocks[9].flag)) << "not torn as said";
        break;
    }
  }
}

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
// of them, where a line printed would land in it.
TEST_F(Langswap, NeverOpensTheFileAsAStandardStream) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const fs::path trace = dir_ / "trace";
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    writeBytes(file_, original_);
    Options options = traced(trace, "");
    options.closedStreams = closed;
    EXPECT_EQ(runTool({"fr", file_.string()}, options).status, 0);
    EXPECT_EQ(readBytes(file_), swappedFor(2));
    const std::vector<Call> calls = readTrace(trace, file_);
    const auto opening = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
      return call.name == "openat" && call.text.find(file_.string()) != std::string::npos;
    });
    ASSERT_NE(opening, calls.end());
    EXPECT_GT(std::stoi(opening->text.substr(opening->text.rfind(" = ") + 3)), 2) << opening->text;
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

// Runs started together on one file take turns: each works on the result of
// the one before, so an even number of runs gives the file back.
TEST_F(Langswap, ConcurrentRunsTakeTurns) {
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
  const int file = open(file_.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  for (int round = 0; round < 24; ++round) {
    const int signal = signals[round % 6];
    const bool atTheWrite = slowed && round < 12;
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
    Options options =
        atTheWrite ? traced(dir_ / "trace", "pwrite64", {"-e", "inject=pwrite64:delay_exit=300000:when=1"})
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
      for (Flag seen = before; seen == before;) {
        ASSERT_EQ(pread(file, seen.data(), kFlagSize, kChainStart), kFlagSize);
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
        ASSERT_EQ(info.si_pid, 0) << "the run ended before its first write";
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
  }
  close(file);
}

}  // namespace
}  // namespace langswap::test
