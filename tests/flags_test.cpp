#include "patch/flags.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

std::optional<FlagTable> flagsOf(const Bytes& image) {
  FlagTable flags;
  if (!findFlags(image.data(), static_cast<std::uint32_t>(image.size()), flags)) {
    return std::nullopt;
  }
  return flags;
}

// The image after swapFlags, or nothing when it refused the image; a refused
// image must be left as it was, with no write recorded.
std::optional<Bytes> swapped(Bytes image, int language) {
  const Bytes before = image;
  std::array<std::uint32_t, 4> room{};
  FlagWrites writes{room, 7, 7};
  if (!swapFlags(image.data(), static_cast<std::uint32_t>(image.size()), language, writes)) {
    EXPECT_EQ(image, before) << "a refused image was changed";
    EXPECT_EQ(writes.count, 0u) << "a refused image has writes";
    return std::nullopt;
  }
  return image;
}

Bytes zeros(std::size_t count) { return Bytes(count, 0); }

TEST(FindFlags, TakesEachFlagFromItsBlockHead) {
  Blocks blocks = letterBlocks();
  blocks[3].body = Bytes(513, 0x7e);  // stored as 01 02 00 00
  const Bytes image = buildImage(blocks);
  ASSERT_EQ(image[blockStart(blocks, 3) + 16], 0x01);
  ASSERT_EQ(image[blockStart(blocks, 3) + 17], 0x02);
  ASSERT_EQ(blockStart(blocks, 4) - blockStart(blocks, 3), 538u);
  const auto flags = flagsOf(image);
  ASSERT_TRUE(flags);
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    EXPECT_EQ((*flags)[k], blocks[k].flag) << "block " << k;
  }
}

TEST(FindFlags, EmptyBodiesPutTheHeadsTwentyFiveBytesApart) {
  Bytes image = zeros(288);
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    image = withFlag(image, 53 + 25 * k, flagOf(static_cast<std::uint8_t>(0x80 + k)));
  }
  const auto flags = flagsOf(image);
  ASSERT_TRUE(flags);
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    EXPECT_EQ((*flags)[k], flagOf(static_cast<std::uint8_t>(0x80 + k))) << k;
  }
}

TEST(FindFlags, EqualFlagsGiveEqualRows) {
  Blocks blocks = letterBlocks();
  blocks[7].flag = blocks[2].flag;
  const auto flags = flagsOf(buildImage(blocks));
  ASSERT_TRUE(flags);
  EXPECT_EQ((*flags)[7], (*flags)[2]);
}

// Where the chain ends relative to the image's end decides whether it fits.
TEST(FindFlags, TheChainMustLieInsideTheImage) {
  struct Case {
    std::string name;
    Bytes image;
    bool fits;
  };
  const Bytes longChain = [] {
    Blocks blocks = letterBlocks();
    blocks[4].body = Bytes(1000, 'x');
    return buildImage(blocks);
  }();
  // Block 9's flag ends 15 bytes before the end of its 25-byte head.
  const auto cut = [](Bytes image, std::size_t drop) {
    image.resize(image.size() - drop);
    return image;
  };
  // 53 + 25 + 0xFFFFFFFF wraps to 77 in 32 bits: inside the image.
  const Bytes wrapping = [] {
    Bytes image = zeros(400);
    for (std::uint32_t i = 0; i < 4; ++i) image[53 + 16 + i] = 0xff;
    return image;
  }();
  const Case cases[] = {
      {"empty", {}, false},
      {"lead-in only", zeros(53), false},
      {"ends inside block 0's body length", zeros(72), false},
      {"one byte short of the shortest chain", zeros(287), false},
      {"the shortest chain", zeros(288), true},
      {"ends with block 9's flag", cut(longChain, 15), true},
      {"one byte short of block 9's flag", cut(longChain, 16), false},
      {"body length past the end", cut(longChain, 1000), false},
      {"next block would pass 4 GiB", wrapping, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flagsOf(c.image).has_value(), c.fits) << c.name;
  }
}

TEST(SwapFlags, WorkedExampleSwapsTheTwoHeadsAndUndoesItself) {
  const Bytes image = buildImage(letterBlocks());
  ASSERT_EQ(image.size(), 303u);
  const auto once = swapped(image, 2);
  ASSERT_TRUE(once);
  EXPECT_EQ(*once, withFlag(withFlag(image, 53, flagOf('C')), 103, flagOf('A')));
  EXPECT_EQ(swapped(*once, 2), image);
}

TEST(SwapFlags, EveryLanguageSwapsItsOwnBlock) {
  const Blocks blocks = letterBlocks();
  const Bytes image = buildImage(blocks);
  for (int n = 1; n <= 9; ++n) {
    const auto k = static_cast<std::uint32_t>(n);
    EXPECT_EQ(swapped(image, n), swapHeads(image, blocks, k)) << "language " << n;
  }
}

// The rare files: copies of a flag and heads passed over take part in the
// alternation exactly as the scan meets them.
TEST(SwapFlags, RareFiles) {
  for (const RareFile& file : rareFiles()) {
    EXPECT_EQ(swapped(file.image, file.language), file.swapped) << file.name;
  }
}

// Three writes: block 0's head, block 1's, and a copy of block 0's flag past
// the blocks; a record with less room keeps the first ones and counts them all.
TEST(SwapFlags, RecordsWhereItWrote) {
  using Offsets = std::array<std::uint32_t, 4>;
  const Bytes image = buildImage(letterBlocks(), Bytes(10, 'A'));
  const struct {
    std::size_t room;
    Offsets recorded;
  } cases[] = {{4, {53, 78, 303, 0}}, {2, {53, 78, 0, 0}}, {0, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    Bytes copy = image;
    Offsets offsets{};
    FlagWrites writes{std::span(offsets).first(c.room)};
    ASSERT_TRUE(swapFlags(copy.data(), static_cast<std::uint32_t>(copy.size()), 1, writes));
    EXPECT_EQ(offsets, c.recorded);
    EXPECT_EQ(writes.count, 3u);
    EXPECT_EQ(writes.lastOffset, 303u);
  }
}

TEST(SwapFlags, RefusesAnImageWithoutTheWholeChain) {
  for (const Bytes& image : {Bytes{}, zeros(53), zeros(287)}) {
    EXPECT_FALSE(swapped(image, 1)) << image.size() << " bytes";
  }
}

}  // namespace
}  // namespace langswap::test
