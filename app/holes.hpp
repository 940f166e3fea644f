// Where the spans of a plan lie over holes of the file, so that the disk space
// under them can be reserved before the first write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "app/plan.hpp"

namespace langswap {

// Bytes [start, end) of a file that hold no data: they read as zeros and take
// no disk space.
struct Extent {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// A hole under a span: [start, reserved) is what the span writes in it,
// [start, end) the whole hole from there, all given back on a failure (the
// reservation takes whole blocks, the last of which may pass `reserved`).
struct SpanHole {
  std::uint64_t start = 0;
  std::uint64_t reserved = 0;
  std::uint64_t end = 0;
  bool operator==(const SpanHole&) const = default;
};

// Fills `holes` with the holes under the plan's spans, in ascending order,
// each cut to the span it lies under, and returns how many; a hole that only
// touches a span's end lies under no byte of it. `nextHole(at)` gives the
// first hole at or after byte `at`, cut to begin no earlier than `at` (or any
// extent from the file's end, or nothing, when there is none). Returns
// nothing when there are more holes than `holes` has room for.
template <typename NextHole>
std::optional<std::size_t> findSpanHoles(const Plan& plan, NextHole nextHole,
                                         std::span<SpanHole> holes) {
  std::size_t found = 0;
  for (std::size_t i = 0; i < plan.count; ++i) {
    const std::uint64_t spanEnd = plan.spans[i].end();
    for (std::uint64_t at = plan.spans[i].offset; at < spanEnd;) {
      const std::optional<Extent> hole = nextHole(at);
      if (!hole || hole->start >= spanEnd || hole->end <= hole->start) break;
      if (found == holes.size()) return std::nullopt;
      holes[found++] = {hole->start, std::min(hole->end, spanEnd), hole->end};
      at = hole->end;
    }
  }
  return found;
}

}  // namespace langswap
