// swapFlags against the literal reference on random images built from a tiny
// alphabet, so that copies of flags, partial matches and heads passed over are
// common rather than rare: two letters, two bytes as in UTF-16 text, or three
// letters, with flags that often repeat themselves (aaaa, abab, abcabc,
// e\0e\0), where a copy may overlap a try that runs into it.
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "patch/flags.hpp"
#include "testsupport/check.hpp"
#include "testsupport/images.hpp"
#include "testsupport/reference.hpp"
#include "testsupport/seeds.hpp"

namespace langswap::test {
namespace {

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  Bytes image() {
    constexpr std::string_view kAlphabets[] = {"ab", std::string_view("e\0", 2), "abc"};
    alphabet_ = kAlphabets[below(3)];
    Blocks blocks;
    // Flags of the alphabet, often a few letters over and over, often sharing
    // a prefix with one another.
    for (Block& block : blocks) {
      const std::uint32_t period = below(2) == 0 ? 1 + below(3) : kFlagSize;
      for (std::uint32_t i = 0; i < kFlagSize; ++i) {
        block.flag[i] = i < period ? letter() : block.flag[i - period];
      }
      if (below(3) == 0) {
        const Flag& other = blocks[below(kBlockCount)].flag;
        std::copy_n(other.begin(), below(kFlagSize), block.flag.begin());
      }
    }
    for (Block& block : blocks) block.body = piece(blocks, 24);
    Bytes image = buildImage(blocks, piece(blocks, 60));
    for (std::uint32_t i = 0; i < kChainStart; ++i) image[i] = letter();
    switch (below(8)) {
      case 0:  // cut short: the chain may no longer fit
        image.resize(below(static_cast<std::uint32_t>(image.size()) + 1));
        break;
      case 1:  // a body length that sends the next block far away
        image[blockStart(blocks, below(9)) + kBodyLengthOffset + below(kBodyLengthSize)] = letter();
        break;
      default:
        break;
    }
    return image;
  }

 private:
  std::uint32_t below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(rng_);
  }
  std::uint8_t letter() {
    return static_cast<std::uint8_t>(alphabet_[below(static_cast<std::uint32_t>(alphabet_.size()))]);
  }

  // Up to `limit` bytes of letters, flags and beginnings of flags.
  Bytes piece(const Blocks& blocks, std::uint32_t limit) {
    Bytes bytes;
    const std::uint32_t length = below(limit + 1);
    while (bytes.size() < length) {
      const Flag& flag = blocks[below(kBlockCount)].flag;
      switch (below(3)) {
        case 0: bytes.push_back(letter()); break;
        case 1: bytes.insert(bytes.end(), flag.begin(), flag.end()); break;
        default: bytes.insert(bytes.end(), flag.begin(), flag.begin() + below(kFlagSize)); break;
      }
    }
    return bytes;
  }

  std::mt19937 rng_;
  std::string_view alphabet_;
};

TEST(SwapFlagsDifferential, AgreesWithTheReferenceOnRandomImages) {
  Generator generator(20261213);
  int refused = 0;
  int unusual = 0;     // more or other bytes changed than the two heads
  int overflowed = 0;  // more writes than the record has room for
  for (int round = 0; round < 2000; ++round) {
    const Bytes image = generator.image();
    const auto length = static_cast<std::uint32_t>(image.size());
    const int room = round % 4;
    for (int language = 1; language <= 9; ++language) {
      const Bytes input = fuzzInput(language, image, room, (round / 4 + language) % 7);
      ASSERT_EQ(checkInput(input.data(), input.size()), "")
          << "round " << round << ", language " << language;
      Bytes swapped = image;
      std::vector<std::uint32_t> offsets;
      if (!referenceSwapFlags(swapped.data(), length, language, &offsets)) {
        ++refused;
        continue;
      }
      overflowed += offsets.size() > static_cast<std::size_t>(room);
      FlagTable flags;
      ASSERT_TRUE(findFlags(image.data(), length, flags));
      std::uint32_t differing = 0;
      for (std::uint32_t i = 0; i < length; ++i) differing += image[i] != swapped[i] ? 1u : 0u;
      const auto n = static_cast<std::uint32_t>(language);
      std::uint32_t plain = 0;
      for (std::uint32_t i = 0; i < kFlagSize; ++i) plain += flags[0][i] != flags[n][i] ? 2u : 0u;
      unusual += differing != plain;
    }
  }
  // The generator must reach the rare paths, or this test proves little.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(unusual, 1000);
  EXPECT_GT(overflowed, 1000);
}

// Every tail of up to 13 bytes over two letters, right after block 9's flag,
// with flags that all begin with the same pair three times over: every way in
// which a match, whole or partial, can meet the end of the image, with the
// letters of text and with those of UTF-16 text.
TEST(SwapFlagsDifferential, AgreesWithTheReferenceOnEveryShortTail) {
  for (const std::string_view letters : {std::string_view("ab"), std::string_view("e\0", 2)}) {
    SCOPED_TRACE(letters[0]);
    const auto letter = [&letters](bool second) {
      return static_cast<std::uint8_t>(letters[second ? 1 : 0]);
    };
    Blocks blocks;
    for (std::uint32_t k = 0; k < kBlockCount; ++k) {
      for (std::uint32_t i = 0; i < kFlagSize; ++i) {
        blocks[k].flag[i] = letter(i < 6 ? i % 2 == 1 : ((k >> (i - 6)) & 1) != 0);
      }
    }
    Bytes chain = buildImage(blocks);
    chain.resize(chain.size() - (kHeadSize - kFlagSize));
    // The chain fits, and so with every tail after it: each image is scanned.
    FlagTable flags;
    ASSERT_TRUE(findFlags(chain.data(), static_cast<std::uint32_t>(chain.size()), flags));
    for (std::uint32_t size = 0; size <= 13; ++size) {
      for (std::uint32_t bits = 0; bits < (1u << size); ++bits) {
        Bytes image = chain;
        for (std::uint32_t i = 0; i < size; ++i) image.push_back(letter(((bits >> i) & 1) != 0));
        for (int language = 1; language <= 9; ++language) {
          const Bytes input = fuzzInput(language, image, 0, static_cast<int>(bits + size) % 7);
          ASSERT_EQ(checkInput(input.data(), input.size()), "")
              << "tail " << size << " bits " << bits << ", language " << language;
        }
      }
    }
  }
}

}  // namespace
}  // namespace langswap::test
