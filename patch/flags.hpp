// The language blocks of a text file image and the exchange of their flags.
// Nothing here touches a file, prints or allocates: the functions work on a
// byte buffer that the caller owns.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace langswap {

// The layout of a text file, as far as the tool reads it.
inline constexpr std::uint32_t kChainStart = 53;      // block 0 starts here
inline constexpr std::uint32_t kBlockCount = 10;      // blocks 0 to 9
inline constexpr std::uint32_t kFlagSize = 10;        // each block starts with its flag
inline constexpr std::uint32_t kBodyLengthOffset = 16;  // in the head: the body's length,
inline constexpr std::uint32_t kBodyLengthSize = 4;     // unsigned, least significant byte first
inline constexpr std::uint32_t kHeadSize = 25;        // the body follows the head

using Flag = std::array<std::uint8_t, kFlagSize>;
using FlagTable = std::array<Flag, kBlockCount>;  // row k: the flag of block k

// Walks the chain of blocks from kChainStart and copies the flag of block k
// into row k of `flags`. Returns false when the chain does not lie inside the
// `length` bytes of `image` (every flag, and the body length of blocks 0 to 8);
// it never reads outside them, and `flags` is then only partly filled.
[[nodiscard]] bool findFlags(const std::uint8_t* image, std::uint32_t length,
                             FlagTable& flags);

// Where swapFlags wrote: the offset of each flag it wrote, in ascending
// order, as far as the caller's `offsets` has room; `count` counts them all,
// and `last` is the offset of the last. Flags written past the room lie after
// the recorded ones and end by last + kFlagSize.
struct FlagWrites {
  std::span<std::uint32_t> offsets;
  std::uint32_t count = 0;
  std::uint32_t last = 0;
};

// Swaps the flag of block 0 with the flag of block `language` (1 to 9) in
// place, by one left-to-right scan from kChainStart that overwrites alternate
// occurrences of the two flags, each with the other, and records in `writes`
// where it wrote: no byte outside those flags changes. Returns false, with the
// image unchanged and nothing recorded, when findFlags finds no whole chain.
// `length` must not exceed PTRDIFF_MAX, which only a 32-bit system can reach.
[[nodiscard]] bool swapFlags(std::uint8_t* image, std::uint32_t length,
                             int language, FlagWrites& writes);

}  // namespace langswap
