// What the tool makes of its arguments and of the file they name before it
// writes: too few of them, tags, paths in any script and of any length, files
// it cannot open, measure or use; each the exact line and status it gives.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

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
// Registered by registerWindowsOnlyTests, for a Windows build alone.
class OpensTheFileNamedWhateverTheCodePage : public Langswap {
 public:
  void TestBody() override;
};

void OpensTheFileNamedWhateverTheCodePage::TestBody() {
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

}  // namespace

void registerWindowsOnlyTests() {
  if (!windows()) return;
  testing::RegisterTest("Langswap", "OpensTheFileNamedWhateverTheCodePage", nullptr, nullptr,
                        __FILE__, __LINE__, []() -> Langswap* {
                          return new OpensTheFileNamedWhateverTheCodePage;
                        });
}

}  // namespace langswap::test
