#include "patch/search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace langswap::test {
namespace {

// The first place in [from, end - kFlagSize] with the pair's bytes, by hand.
const std::uint8_t* plainFind(const std::uint8_t* from, const std::uint8_t* end, const BytePair& pair) {
  for (const std::uint8_t* p = from; end - p >= kFlagSize; ++p) {
    if (p[pair.first] == pair.a && p[pair.second] == pair.b) return p;
  }
  return nullptr;
}

// `size` bytes of 'x' with an 'a' at one place in `aOneIn` and a 'b' at one
// in `bOneIn`.
std::vector<std::uint8_t> sparse(std::size_t size, int aOneIn, int bOneIn) {
  std::mt19937 rng(20261214);
  std::vector<std::uint8_t> bytes(size, 'x');
  for (std::uint8_t& b : bytes) {
    if (std::uniform_int_distribution<int>(1, aOneIn)(rng) == 1) b = 'a';
    if (std::uniform_int_distribution<int>(1, bOneIn)(rng) == 1) b = 'b';
  }
  return bytes;
}

// findPair on the window [from, end) of `bytes`, copied to a heap block of
// its own size (a vector made from a range has no room to spare) so that a
// sanitizer sees a read past its end, against the plain loop.
void expectWindow(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t end,
                  const BytePair& pair) {
  const std::vector<std::uint8_t> window(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
  const std::uint8_t* const start = window.data();
  ASSERT_EQ(findPair(start, start + window.size(), pair), plainFind(start, start + window.size(), pair))
      << "places " << pair.first << " and " << pair.second << ", window " << from << " to " << end;
}

const BytePair kPairs[] = {{0, 1, 'a', 'b'}, {1, 0, 'a', 'b'}, {0, 9, 'a', 'b'},
                           {9, 0, 'b', 'a'}, {3, 7, 'a', 'a'}, {9, 8, 'b', 'x'}};

// Every window of a buffer in which the two bytes are sparse: a place is
// found at a window's start, at its last place, past a step of the wide
// search, or not at all.
TEST(FindPair, AgreesWithAPlainLoopOnEveryWindow) {
  const std::vector<std::uint8_t> bytes = sparse(200, 20, 20);
  for (const BytePair& pair : kPairs) {
    for (std::size_t from = 0; from <= bytes.size(); ++from) {
      for (std::size_t end = from; end <= bytes.size(); ++end) expectWindow(bytes, from, end, pair);
    }
  }
}

// A pair right where a flag would no longer fit, and one byte of it all over:
// memchr stops at every seventh byte, and the wide compare takes over, its
// steps ending at every alignment with the window's end. At the second place
// the search's first stretch of 64 KiB, begun within the first 600 bytes,
// ends at every place around the window's end. The place must be found when
// the flag fits there, and not one byte later.
TEST(FindPair, NeverFindsAPlaceWhereTheFlagWouldNotFit) {
  for (const std::size_t place : {std::size_t{16'950}, std::size_t{65'536 + 300}}) {
    SCOPED_TRACE(place);
    std::vector<std::uint8_t> bytes(place + kFlagSize, 'x');
    for (std::size_t i = 3; i < bytes.size(); i += 7) bytes[i] = 'a';
    bytes[place] = 'a';
    bytes[place + 1] = 'b';
    for (std::size_t from = 0; from < 600; ++from) {
      expectWindow(bytes, from, place + kFlagSize - 1, kPairs[0]);
      expectWindow(bytes, from, place + kFlagSize, kPairs[0]);
    }
  }
}

TEST(RarestPairOf, TakesTwoPlacesOfTheFlag) {
  const Flag flags[] = {Flag{'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e'},
                        Flag{'e', 0, 'n', 0, '-', 0, '7', 0, 'x', 0},
                        Flag{0, 0, 0, 0, 0, 0, 0, 0, 0, 'q'}};
  for (const Flag& flag : flags) {
    const BytePair pair = rarestPairOf(flag);
    EXPECT_NE(pair.first, pair.second);
    ASSERT_LT(pair.first, kFlagSize);
    ASSERT_LT(pair.second, kFlagSize);
    EXPECT_EQ(pair.a, flag[pair.first]);
    EXPECT_EQ(pair.b, flag[pair.second]);
  }
  EXPECT_EQ(rarestPairOf(flags[2]).first, 9u) << "the one byte that is not zero is the rarest";
}

}  // namespace
}  // namespace langswap::test
