// Where spans of a file lie over its holes, so that the disk space under them
// can be reserved before the first write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/file.hpp"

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

// The first hole at or after byte `at`, cut to begin no earlier than `at`
// (or any extent from the file's end, or nothing, when there is none).
using NextHole = std::function<std::optional<Extent>(std::uint64_t at)>;

// Fills `holes` with the holes under `spans` (ascending), in ascending order,
// each cut to the span it lies under, and returns how many; a hole that only
// touches a span's end lies under no byte of it. Returns nothing when there
// are more holes than `holes` has room for.
std::optional<std::size_t> findSpanHoles(std::span<const Span> spans, const NextHole& nextHole,
                                         std::span<SpanHole> holes);

}  // namespace langswap
