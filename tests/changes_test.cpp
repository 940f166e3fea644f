#include "engine/changes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/scan.hpp"
#include "testsupport/images.hpp"
#include "testsupport/reference.hpp"

namespace langswap::test {
namespace {

// The spans of the changes for a record that had room for exactly
// `recorded`, over an image of zeros.
std::vector<Span> spansFor(std::vector<std::uint32_t> recorded, std::uint32_t count,
                           std::uint32_t last) {
  const auto read = [](std::uint32_t, std::uint8_t* bytes, std::uint32_t size) {
    std::fill_n(bytes, size, 0);
    return true;
  };
  Changes changes;
  EXPECT_EQ(readChanges(Scan{}, FlagWrites{recorded, count, last}, read, changes), Outcome::kDone);
  const std::vector<Span> spans(changes.spans().begin(), changes.spans().end());
  std::uint64_t size = 0;
  for (const Span& span : spans) size += span.size;
  EXPECT_EQ(changes.size(), size);
  return spans;
}

TEST(Changes, OneSpanPerFlagAndFlagsLessThanAFlagApartInOne) {
  EXPECT_EQ(spansFor({53, 103}, 2, 103), (std::vector<Span>{{53, 10}, {103, 10}}));
  EXPECT_EQ(spansFor({53, 63}, 2, 63), (std::vector<Span>{{53, 20}}));
  EXPECT_EQ(spansFor({53, 72}, 2, 72), (std::vector<Span>{{53, 29}}));
  EXPECT_EQ(spansFor({53, 73}, 2, 73), (std::vector<Span>{{53, 10}, {73, 10}}));
}

// Past the record, the last span runs on to the end of the last flag
// written: every write lies in it.
TEST(Changes, OneSpanCoversTheWritesPastTheRecord) {
  EXPECT_EQ(spansFor({53, 103}, 5, 500), (std::vector<Span>{{53, 10}, {103, 407}}));
  EXPECT_EQ(spansFor({53, 103}, 3, 113), (std::vector<Span>{{53, 10}, {103, 20}}));
  EXPECT_EQ(spansFor({}, 3, 200), (std::vector<Span>{{53, 157}}));
}

// A file of 3,000 copies of the flags, far more than a record of 1,024: the
// new bytes, made in pieces that end anywhere, are the exchange's result
// under the spans, and the originals the file's bytes there.
TEST(Changes, NewBytesAreTheExchangesResultUnderTheSpans) {
  const Blocks blocks = letterBlocks();
  Bytes tail;
  for (int copy = 0; copy < 3000; ++copy) {
    const Flag& flag = blocks[static_cast<std::size_t>(copy % 2)].flag;
    tail.insert(tail.end(), flag.begin(), flag.end());
    tail.insert(tail.end(), static_cast<std::size_t>(copy % 13), 'z');
  }
  const Bytes image = buildImage(blocks, tail);
  const auto length = static_cast<std::uint32_t>(image.size());
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), length, 1));
  Scan exchange;
  std::array<std::uint32_t, 1024> offsets;
  FlagWrites writes{offsets};
  std::array<std::uint8_t, 64> buffer;
  const auto read = [&image](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
    std::copy_n(image.begin() + offset, size, bytes);
    return true;
  };
  ASSERT_EQ(scanPieces(length, 1, buffer, read, exchange, writes), Outcome::kDone);
  ASSERT_GT(writes.count, offsets.size());
  Changes changes;
  ASSERT_EQ(readChanges(exchange, writes, read, changes), Outcome::kDone);
  EXPECT_LE(changes.spans().size(), offsets.size());
  for (const std::uint32_t piece : {1u, 7u, 10u, 4096u}) {
    SCOPED_TRACE(piece);
    NewBytes made(changes);
    Bytes news(changes.size());
    for (std::size_t done = 0; done < news.size(); done += piece) {
      made.next(news.data() + done, static_cast<std::uint32_t>(std::min<std::size_t>(piece, news.size() - done)));
    }
    Bytes originals;
    Bytes expected;
    for (const Span& span : changes.spans()) {
      originals.insert(originals.end(), image.begin() + span.offset, image.begin() + static_cast<std::ptrdiff_t>(span.end()));
      expected.insert(expected.end(), swapped.begin() + span.offset, swapped.begin() + static_cast<std::ptrdiff_t>(span.end()));
    }
    EXPECT_TRUE(news == expected);
    EXPECT_TRUE(std::equal(originals.begin(), originals.end(), changes.originals()));
  }
}

}  // namespace
}  // namespace langswap::test
