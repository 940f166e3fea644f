// The built executable on real temporary files: the exact bytes it prints,
// its exit status as the shell sees it, and the exact bytes of the file after.
// LANGSWAP_E2E_EXE and LANGSWAP_E2E_EMULATOR in the environment point it at a
// Windows build, run under Wine.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

struct Result {
  std::string out;
  int status = -1;  // 0 to 255, as the shell sees it
};

struct Limit {
  int resource;
  rlim_t value;
};

// The emulator that runs a Windows build, or nothing for a native one.
std::optional<std::string> emulator() {
  const char* value = std::getenv("LANGSWAP_E2E_EMULATOR");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

// One line as the tool prints it: Windows writes its line breaks as CR LF.
std::string line(const std::string& text) { return text + (emulator() ? "\r\n" : "\n"); }

// Runs the tool with `args` and the limits, and collects what it prints.
Result runTool(const std::vector<std::string>& args, std::optional<Limit> limit = {}) {
  std::vector<std::string> words;
  if (const auto wine = emulator()) words.push_back(*wine);
  const char* exe = std::getenv("LANGSWAP_E2E_EXE");
  words.push_back(exe != nullptr ? exe : LANGSWAP_EXE);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (limit) {
      const rlimit value{limit->value, limit->value};
      if (setrlimit(limit->resource, &value) != 0) _exit(127);
    }
    signal(SIGXFSZ, SIG_IGN);  // a write past the size limit fails instead
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Result run;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    run.out.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
  return run;
}

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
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
    return withFlag(withFlag(image, 53, blocks_[k].flag), 53 + 25 * k, blocks_[0].flag);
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
  const char* tags[] = {"en-US", "fr", "it", "de", "es", "pt-BR", "es-419", "ko", "zh-Hant"};
  for (std::uint32_t k = 1; k <= 9; ++k) {
    writeBytes(file_, original_);
    const Result run = runTool({tags[k - 1], file_.string()});
    EXPECT_EQ(run.out, kDone) << tags[k - 1];
    EXPECT_EQ(run.status, 0) << tags[k - 1];
    EXPECT_EQ(readBytes(file_), swappedFor(k)) << tags[k - 1];
  }
}

TEST_F(Langswap, TheSameTagTwiceGivesTheFileBack) {
  EXPECT_EQ(runTool({"ko", file_.string()}).status, 0);
  EXPECT_EQ(runTool({"ko", file_.string()}).status, 0);
  EXPECT_EQ(readBytes(file_), original_);
}

TEST_F(Langswap, IgnoresArgumentsAfterThePath) {
  const Result run = runTool({"de", file_.string(), "fr", "--help"});
  EXPECT_EQ(run.out, kDone);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(4));
}

TEST_F(Langswap, TooFewArguments) {
  for (const auto& args : {std::vector<std::string>{}, {"fr"}, {file_.string()}}) {
    const Result run = runTool(args);
    EXPECT_EQ(run.out, kTooFew) << args.size();
    EXPECT_EQ(run.status, 255) << args.size();
    EXPECT_EQ(readBytes(file_), original_);
  }
}

// Tags are whole and case-sensitive; the line echoes the argument as typed,
// and the file is not even opened, so a missing one does not matter.
TEST_F(Langswap, RejectsNearMissTags) {
  const std::string missing = (dir_ / "missing").string();
  for (const std::string tag :
       {"EN-US", "en-us", "en", "pt-br", "zh-hant", "", "es-41", "es-4190", "fr ",
        "%s%n%x", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"}) {
    for (const std::string& path : {file_.string(), missing}) {
      const Result run = runTool({tag, path});
      EXPECT_EQ(run.out, line("Argument \"" + tag + "\" is not valid!"));
      EXPECT_EQ(run.status, 254) << tag;
    }
  }
  EXPECT_EQ(readBytes(file_), original_);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Langswap, CannotOpenAMissingFileOrADirectory) {
  const fs::path missing = dir_ / "missing";
  for (const fs::path& path : {missing, dir_}) {
    const Result run = runTool({"fr", path.string()});
    EXPECT_EQ(run.out, kUnableToOpen) << path;
    EXPECT_EQ(run.status, 253) << path;
  }
  EXPECT_FALSE(fs::exists(missing)) << "a missing file was created";
}

TEST_F(Langswap, OpensAPathInKoreanAndChinese) {
  const fs::path folder = dir_ / "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xea\xb2\x8c\xec\x9e\x84" /
                          "\xe4\xb8\xad\xe6\x96\x87\xe9\x81\x8a\xe6\x88\xb2";  // 한국어 게임/中文遊戲
  fs::create_directories(folder);
  const fs::path file = folder / "\xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8.dat";  // 텍스트.dat
  writeBytes(file, original_);
  const Result run = runTool({"zh-Hant", file.string()});
  EXPECT_EQ(run.out, kDone);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readBytes(file), swappedFor(9));
}

TEST_F(Langswap, CannotMeasureAFifo) {
  if (emulator()) GTEST_SKIP() << "a FIFO is a Linux file";
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Result run = runTool({"fr", fifo.string()});
  EXPECT_EQ(run.out, kUnableToRead);
  EXPECT_EQ(run.status, 251);
}

TEST_F(Langswap, RefusesAFileOfFourGibibytesOrMore) {
  // Sparse: the blocks, then a hole up to 4 GiB + 1 byte. The length does not
  // fit in 32 bits, so reading it whole is refused before any allocation.
  fs::resize_file(file_, (std::uintmax_t{1} << 32) + 1);
  const Result run = runTool({"fr", file_.string()});
  EXPECT_EQ(run.out, kUnableToRead);
  EXPECT_EQ(run.status, 251);
  EXPECT_EQ(fs::file_size(file_), (std::uintmax_t{1} << 32) + 1);
  EXPECT_EQ(readHead(file_, original_.size()), original_);
}

TEST_F(Langswap, MeasuresAFileOfMoreThanTwoGibibytes) {
  // Sparse, 2 GiB + 1 byte, its chain broken by block 0's body length: the
  // length is taken and the file read whole (a 32-bit seek would fail, and
  // give -5), and then the chain does not fit.
  const Bytes head = withFlag(original_, 53 + 10, flagOf(0xee));
  writeBytes(file_, head);
  constexpr std::uintmax_t kLength = (std::uintmax_t{1} << 31) + 1;
  fs::resize_file(file_, kLength);
  const Result run = runTool({"fr", file_.string()});
  EXPECT_EQ(run.out, kNoChain);
  EXPECT_EQ(run.status, 250);
  EXPECT_EQ(fs::file_size(file_), kLength);
  EXPECT_EQ(readHead(file_, head.size()), head);
}

TEST_F(Langswap, RefusesAFileWithoutTheWholeChain) {
  for (const std::size_t length : {0u, 1u, 53u, 287u}) {
    const Bytes image(original_.begin(), original_.begin() + static_cast<std::ptrdiff_t>(length));
    writeBytes(file_, image);
    const Result run = runTool({"it", file_.string()});
    EXPECT_EQ(run.out, kNoChain) << length;
    EXPECT_EQ(run.status, 250) << length;
    EXPECT_EQ(readBytes(file_), image) << length;
  }
}

TEST_F(Langswap, ReportsAFailedWrite) {
  if (emulator()) GTEST_SKIP() << "a size limit would stop the emulator itself";
  // Writes past the size limit fail: the bytes of the new image below the
  // limit reach the file, and the rest stays as it was. In the longer file
  // the failure comes while the stream writes, in the shorter one when it
  // flushes its buffer at the end. Both stay bigger than a coverage build's
  // data files, which are written under the same limit.
  struct Case {
    std::size_t tail;
    rlim_t limit;
  };
  for (const Case c : {Case{10'000, 9'000}, Case{200'000, 100'000}}) {
    const Bytes image = buildImage(blocks_, Bytes(c.tail, 'z'));
    writeBytes(file_, image);
    const Result run = runTool({"fr", file_.string()}, Limit{RLIMIT_FSIZE, c.limit});
    EXPECT_EQ(run.out, kUnableToWrite) << c.limit;
    EXPECT_EQ(run.status, 249) << c.limit;
    Bytes expected = swappedFor(2, image);
    std::copy(image.begin() + static_cast<std::ptrdiff_t>(c.limit), image.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(c.limit));
    EXPECT_EQ(readBytes(file_), expected) << c.limit;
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
  const Result run = runTool({"fr", file_.string()}, Limit{RLIMIT_AS, rlim_t{256} << 20});
  EXPECT_EQ(run.out, kOutOfMemory);
  EXPECT_EQ(run.status, 252);
  EXPECT_EQ(fs::file_size(file_), kLength);
  EXPECT_EQ(readHead(file_, original_.size()), original_);
#endif
}

}  // namespace
}  // namespace langswap::test
