// The exchange scan over the file on the disk, read in pieces into one small
// buffer: a run reads the file once, as a plain copy of it would, and its
// memory does not grow with the file.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>

#include "patch/flags.hpp"

namespace langswap {

// The most bytes of the file in memory at once: large enough that each read
// costs little per byte, small enough that the scan finds the piece in the
// processor's cache, where the read has just put it, and that the few pages
// a run touches first cost little (on a virtual machine whose host takes
// back freed memory, a page's first touch costs 15 µs or more).
inline constexpr std::uint32_t kPieceSize = std::uint32_t{1} << 18;

enum class ScanResult { kScanned, kBrokenChain, kUnreadable, kNoMemory };

// Walks the chain of an image of `length` bytes, reading only the block
// heads, then scans the image from kChainStart to its end in pieces that
// fill `buffer` (kFlagSize bytes or more), and records in `writes` where the
// exchange for `language` writes; `scan` is left as the scan that wrote
// them. `read(offset, bytes, size)` gives the image's `size` bytes at
// `offset`, and returns false when it cannot. Writes nothing. kBrokenChain where
// the chain does not lie within the image, kUnreadable where a read failed.
template <typename Read>
ScanResult scanImage(std::uint32_t length, int language, std::span<std::uint8_t> buffer, Read read,
                     Scan& scan, FlagWrites& writes) {
  assert(buffer.size() >= kFlagSize);
  FlagTable flags;
  switch (walkChain(length, flags, read)) {
    case Chain::kBroken:
      return ScanResult::kBrokenChain;
    case Chain::kUnread:
      return ScanResult::kUnreadable;
    case Chain::kWhole:
      break;
  }
  scan = startScan(flags, language);
  const auto capacity = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), length));
  // Each piece begins with the few bytes of the one before from where the
  // scan is free on (fewer than a flag's), and the image's next bytes follow.
  Piece piece{buffer.data(), kChainStart, 0, false};
  for (;;) {
    const std::uint32_t kept = piece.size;
    const std::uint32_t next = piece.at + kept;
    const std::uint32_t more = std::min(capacity - kept, length - next);
    if (!read(next, buffer.data() + kept, more)) return ScanResult::kUnreadable;
    piece.size = kept + more;
    piece.last = next + more == length;
    FlagWrite write;
    while (nextWrite(scan, piece, write)) recordWrite(writes, write.offset);
    if (piece.last) return ScanResult::kScanned;
    const std::uint32_t from = scan.freeAt - piece.at;
    std::memmove(buffer.data(), buffer.data() + from, piece.size - from);
    piece.at = scan.freeAt;
    piece.size -= from;
  }
}

// scanImage over the file open as `fd`, of `length` bytes, through a buffer
// of kPieceSize bytes at most; kUnreadable also where the file ends before
// `length` (another program cut it short), kNoMemory where there is no
// room for the buffer.
ScanResult scanFile(int fd, std::uint32_t length, int language, Scan& scan, FlagWrites& writes);

}  // namespace langswap
