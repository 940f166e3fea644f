// What a run writes: each tag swaps block 0's flag with its own block's, the
// same tag twice gives the file back, flags past 2 GiB, the two flags alone
// and synced before "Done!", and few writes where the flags have many copies.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/changes.hpp"
#include "engine/scan.hpp"
#include "engine/languages.hpp"
#include "testsupport/reference.hpp"
#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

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
    // The line goes out by writev, through standard output or a descriptor
    // opened anew on it.
    if (call.name == "writev" && call.text.find("=\"Done!\"") != std::string::npos) {
      done = static_cast<std::ptrdiff_t>(i);
    }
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
// rewrites: the file ends as the scan says, in a bounded number of writes:
// one a recorded flag, and past the record one a piece of the span that
// covers the rest.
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
  EXPECT_LE(fileCalls(readTrace(trace, file_), "pwrite64").size(),
            kRecordedWrites + image.size() / kPieceSize + 1);
}

}  // namespace
}  // namespace langswap::test
