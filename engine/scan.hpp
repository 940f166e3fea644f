// The exchange scan over the file on the disk, read in pieces into one small
// buffer: a run reads the file once, as a plain copy of it would, and its
// memory does not grow with the file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "engine/changes.hpp"
#include "engine/engine.hpp"
#include "patch/flags.hpp"

namespace langswap {

// The most bytes of the file in memory at once: large enough that each read
// costs little per byte, small enough that the scan finds the piece in the
// processor's cache, where the read has just put it, and that the few pages
// a run touches first cost little (on a virtual machine whose host takes
// back freed memory, a page's first touch costs 15 µs or more).
inline constexpr std::uint32_t kPieceSize = std::uint32_t{1} << 18;

// What the scan of a file found: the exchange as it began, and where it
// writes, as far as the record has room. The record's room is taken from the
// heap and left untouched until written, so a run pays in memory for the
// writes it records, not for the room. Without memory for it, `offsets` is
// null and the record has no room.
struct FileScan {
  FileScan() : offsets(new (std::nothrow) std::uint32_t[kRecordedWrites]) {
    if (offsets) writes.offsets = {offsets.get(), kRecordedWrites};
  }
  FileScan(const FileScan&) = delete;
  FileScan& operator=(const FileScan&) = delete;

  Scan exchange;
  std::unique_ptr<std::uint32_t[]> offsets;
  FlagWrites writes;
};

// Walks the chain of an image of `length` bytes, reading only the block
// heads, then scans the image from kChainStart to its end in pieces that
// fill `buffer` (kFlagSize bytes or more), and records in `writes` where the
// exchange for `language` writes; `exchange` is left as the exchange began.
// Writes nothing. kNoChain where the chain does not lie within the image,
// kCannotRead where a read failed.
Outcome scanPieces(std::uint32_t length, int language, std::span<std::uint8_t> buffer,
                   const ReadBytes& read, Scan& exchange, FlagWrites& writes);

// scanPieces with the flags that the walk of its chain found, for a caller
// that walked it itself.
Outcome scanPiecesFrom(const FlagTable& flags, std::uint32_t length, int language,
                       std::span<std::uint8_t> buffer, const ReadBytes& read, Scan& exchange,
                       FlagWrites& writes);

// scanPieces over the file open as `fd`, of `length` bytes, through a buffer
// of kPieceSize bytes at most, its heads read by a ScatteredReader;
// kCannotRead also where the file ends before `length` (another program cut
// it short), kOutOfMemory where there is no room for the buffer or the
// record.
Outcome scanFile(int fd, std::uint32_t length, int language, FileScan& scan);

}  // namespace langswap
