// Synthetic text file images for the tests, built to the layout that
// patch/flags.hpp describes: a zero lead-in, then ten blocks whose heads hold
// a flag and a body length, all other head bytes zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/flags.hpp"

namespace langswap::test {

using Bytes = std::vector<std::uint8_t>;

struct Block {
  Flag flag{};
  Bytes body;
};
using Blocks = std::array<Block, kBlockCount>;

// Ten equal bytes.
Flag flagOf(std::uint8_t byte);

// The lead-in, the ten blocks and then `tail`.
Bytes buildImage(const Blocks& blocks, const Bytes& tail = {});

// Empty bodies, block k's flag ten bytes of 'A' + k: block k starts at
// 53 + 25 k, and the image is 303 bytes long.
Blocks letterBlocks();

// Empty bodies, block k's flag 0x30 + k, 0x61 + k, then 0x51 to 0x58: flags
// that share no first two bytes, for images that pass over a head.
Blocks digitLetterBlocks();

// The flag table of `blocks`: row k, block k's flag.
FlagTable flagsOf(const Blocks& blocks);

// Where block k starts in an image built from `blocks`.
std::uint32_t blockStart(const Blocks& blocks, std::uint32_t k);

// `image` with `flag` written at `offset`.
Bytes withFlag(Bytes image, std::uint32_t offset, const Flag& flag);

// `image`, built from `blocks`, after a plain swap of the flags at the heads
// of blocks 0 and k.
Bytes swapHeads(const Bytes& image, const Blocks& blocks, std::uint32_t k);

// An image in which copies of a flag, or a head that the scan passes over,
// take part in the alternation, and what swapFlags makes of it.
struct RareFile {
  std::string name;
  int language;
  Bytes image;
  Bytes swapped;
};

// Equal flags, a copy before the head, heads passed over and matched after
// one byte, the alternation past the blocks, a partial match at the end, and
// a match that straddles a body and a head.
std::vector<RareFile> rareFiles();

}  // namespace langswap::test
