// The language blocks of a text file image and the exchange of their flags.
// Nothing here touches a file, prints or allocates: the functions work on
// bytes that the caller owns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace langswap {

// The layout of a text file, as far as the tool reads it.
inline constexpr std::uint32_t kChainStart = 53;        // block 0 starts here
inline constexpr std::uint32_t kBlockCount = 10;        // blocks 0 to 9
inline constexpr std::uint32_t kFlagSize = 10;          // each block starts with its flag
inline constexpr std::uint32_t kBodyLengthOffset = 16;  // in the head: the body's length,
inline constexpr std::uint32_t kBodyLengthSize = 4;     // unsigned, least significant byte first
inline constexpr std::uint32_t kHeadSize = 25;          // the body follows the head

using Flag = std::array<std::uint8_t, kFlagSize>;
using FlagTable = std::array<Flag, kBlockCount>;  // row k: the flag of block k
using BlockStarts = std::array<std::uint32_t, kBlockCount>;  // row k: where block k starts

// Walks the chain of blocks from kChainStart and copies the flag of block k
// into row k of `flags`. Returns false when the chain does not lie inside the
// `length` bytes of `image` (every flag, and the body length of blocks 0 to
// 8); it never reads outside them, and `flags` is then only partly filled.
[[nodiscard]] bool findFlags(const std::uint8_t* image, std::uint32_t length, FlagTable& flags);

// Gives the `size` bytes of an image at `offset` (only bytes inside it are
// asked for), and returns false when it cannot.
using ReadBytes = std::function<bool(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size)>;

// findFlags over an image of `length` bytes that is not in memory: it reads
// the ten block heads through `read`, and nothing else. With `starts`, it
// also tells where each block starts.
enum class Chain { kWhole, kBroken, kUnread };
[[nodiscard]] Chain walkChain(std::uint32_t length, FlagTable& flags, const ReadBytes& read,
                              BlockStarts* starts = nullptr);

// Two bytes of a flag and their places in it: what the scan looks for first.
struct BytePair {
  std::uint32_t first;  // places, 0 to kFlagSize - 1, not equal
  std::uint32_t second;
  std::uint8_t a;  // the bytes there
  std::uint8_t b;
};

// Where a scan wrote: the offset of each flag it wrote, in ascending order,
// as far as the caller's `offsets` has room; `count` counts them all, and
// `lastOffset` is the offset of the last. Flags written past the room lie
// after the recorded ones and end by lastOffset + kFlagSize.
struct FlagWrites {
  std::span<std::uint32_t> offsets;
  std::uint32_t count = 0;
  std::uint32_t lastOffset = 0;
};

// Adds the flag written at `offset`, after every one recorded so far.
void recordWrite(FlagWrites& writes, std::uint32_t offset);

// The exchange scan of one image, which need not be in memory whole: it is
// given the image in pieces, in order, and remembers between them where it
// is. Phase 0 searches block 0's flag (rows[0]) and writes the chosen
// block's (rows[1]) over it; phase 1 the other way round.
struct Scan {
  std::array<Flag, 2> rows{};
  std::array<BytePair, 2> rarest{};
  unsigned phase = 0;
  std::uint32_t freeAt = kChainStart;  // no try of a match is under way here
};

// The scan of block 0's flag and block `language`'s (1 to 9) in `flags`,
// from kChainStart.
Scan startScan(const FlagTable& flags, int language);

// A piece of the image: its `size` bytes from offset `at`. It must hold the
// image's bytes from the scan's freeAt on; `endsImage` when it runs to the
// image's end.
struct Piece {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t at = 0;
  std::uint32_t size = 0;
  bool endsImage = false;
};

// One flag the scan writes: its offset and the bytes it writes there.
struct FlagWrite {
  std::uint32_t offset = 0;
  const Flag* flag = nullptr;
};

// Goes on with `scan` over `piece` to the next flag it writes, and returns
// true with it in `write`; the scan goes on after it. Returns false when the
// piece holds no more: then, unless the piece ends the image, the next piece
// must begin at the scan's freeAt, which lies at most kFlagSize - 1 bytes
// before this piece's end. The scan reads nothing outside the piece and
// writes nothing: nothing it has passed is read again, so the caller may
// write each flag over its own copy of the image.
[[nodiscard]] bool nextWrite(Scan& scan, const Piece& piece, FlagWrite& write);

// Swaps the flag of block 0 with the flag of block `language` (1 to 9) in
// place, by one left-to-right scan from kChainStart that overwrites alternate
// occurrences of the two flags, each with the other, and records in `writes`
// where it wrote: no byte outside those flags changes. Returns false, with
// the image unchanged and nothing recorded, when findFlags finds no whole
// chain.
[[nodiscard]] bool swapFlags(std::uint8_t* image, std::uint32_t length, int language,
                             FlagWrites& writes);

}  // namespace langswap
