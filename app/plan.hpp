// What a run writes back to the file: the spans that hold the flags that
// swapFlags wrote, and nothing else but short gaps between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "patch/flags.hpp"

namespace langswap {

// How many flag writes a run records one by one. Past them one span covers
// the rest, so that a file full of copies of the flags takes a bounded number
// of writes.
inline constexpr std::size_t kRecordedWrites = 1024;
using WriteOffsets = std::array<std::uint32_t, kRecordedWrites>;

struct Span {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint64_t end() const { return std::uint64_t{offset} + size; }
};

struct Plan {
  std::array<Span, kRecordedWrites + 1> spans{};
  std::size_t count = 0;
  std::uint64_t bytes = 0;  // the sizes of all spans together
};

// The spans to write for `writes`, in ascending order: each recorded flag,
// flags less than a flag's size apart merged into one span, and, where the
// record overflowed, one span on to the end of the last flag written.
// `writes.offsets` must have no more room than kRecordedWrites.
Plan planWrites(const FlagWrites& writes);

// Turns `bytes`, the bytes under the plan's spans for `writes` one span
// after another, as the file holds them before the run, into what the run
// writes there: each recorded flag, and past the record the rest of the
// scan's flags, which `scan` (the scan that wrote them) finds again from the
// end of the last one recorded, the bytes before it being those it saw.
void applyWrites(const Plan& plan, const FlagWrites& writes, const Scan& scan,
                 std::uint8_t* bytes);

}  // namespace langswap
