#include "engine/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "engine/file.hpp"
#include "testsupport/images.hpp"
#include "testsupport/reference.hpp"

namespace langswap::test {
namespace {

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A file that holds `bytes`.
Stream fileOf(const Bytes& bytes) {
  Stream file(std::tmpfile(), &std::fclose);
  if (file && (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
               std::fflush(file.get()) != 0)) {
    file.reset();
  }
  return file;
}

// The offsets of the flags that the scan of the file writes.
struct FileWrites {
  Outcome result;
  std::vector<std::uint32_t> offsets;
};
FileWrites scanned(const Bytes& bytes, int language, std::uint32_t length) {
  const Stream file = fileOf(bytes);
  if (!file) return {Outcome::kCannotRead, {}};
  FileScan scan;
  const Outcome result = scanFile(descriptorOf(file.get()), length, language, scan);
  const std::size_t recorded = std::min<std::size_t>(scan.writes.count, kRecordedWrites);
  return {result, std::vector<std::uint32_t>(scan.writes.offsets.begin(), scan.writes.offsets.begin() + static_cast<std::ptrdiff_t>(recorded))};
}

// Around each edge between two pieces of a file of a few pieces, copies of
// the two flags stand back to back, among beginnings of them that run into
// the next copy: the edge falls on or within one of them.
TEST(ScanFile, WritesWhatTheScanOfTheWholeWritesAcrossItsPieces) {
  const Blocks blocks = digitLetterBlocks();
  const Flag& zero = blocks[0].flag;
  const Flag& two = blocks[2].flag;
  const std::size_t chain = buildImage(blocks).size();
  Bytes tail;
  for (std::size_t edge = 1; edge <= 3; ++edge) {
    tail.resize(kChainStart + edge * kPieceSize - 60 - chain, 'z');
    for (int i = 0; i < 4; ++i) {
      for (const auto& [flag, size] : {std::pair{&two, 3u}, {&two, kFlagSize}, {&zero, kFlagSize},
                                       {&zero, 2u}, {&zero, kFlagSize}, {&two, kFlagSize}}) {
        tail.insert(tail.end(), flag->begin(), flag->begin() + size);
      }
    }
  }
  tail.resize(tail.size() + 1000, 'z');
  const Bytes image = buildImage(blocks, tail);
  Bytes swapped = image;
  std::vector<std::uint32_t> expected;
  const auto length = static_cast<std::uint32_t>(image.size());
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), length, 2, &expected));
  ASSERT_GT(expected.size(), 20u);
  const FileWrites actual = scanned(image, 2, length);
  EXPECT_EQ(actual.result, Outcome::kDone);
  EXPECT_EQ(actual.offsets, expected);
}

// A file shorter than the length that the run took, as one that another
// program cut short since, is unreadable, wherever it ends; one without the
// whole chain has none.
TEST(ScanFile, TellsAFileCutShortFromOneWithoutTheChain) {
  const Bytes image = buildImage(letterBlocks(), Bytes(kPieceSize + 100, 'z'));
  const auto length = static_cast<std::uint32_t>(image.size());
  EXPECT_EQ(scanned(image, 2, length).result, Outcome::kDone);
  for (const std::size_t size : {std::size_t{250}, std::size_t{kPieceSize}, image.size() - 1}) {
    SCOPED_TRACE(size);
    const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(scanned(cut, 2, length).result, Outcome::kCannotRead);
  }
  Bytes chain = buildImage(letterBlocks());
  chain.resize(chain.size() - 16);  // block 9's flag a byte short
  EXPECT_EQ(scanned(chain, 2, static_cast<std::uint32_t>(chain.size())).result,
            Outcome::kNoChain);
}

}  // namespace
}  // namespace langswap::test
