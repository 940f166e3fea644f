#include "engine/holes.hpp"

#include <algorithm>

namespace langswap {

std::optional<std::size_t> findSpanHoles(std::span<const Span> spans, const NextHole& nextHole,
                                         std::span<SpanHole> holes) {
  std::size_t found = 0;
  // The first hole at or after `askedAt`: it is the first at or after any
  // later byte up to its start, and holds those past its start, so spans over
  // the same stretch of data ask once (tens of thousands of flags, one call).
  std::optional<Extent> known;
  std::uint64_t askedAt = 0;
  const auto holeFrom = [&](std::uint64_t at) -> std::optional<Extent> {
    if (known && askedAt <= at && (at <= known->start || at < known->end)) {
      return Extent{std::max(known->start, at), known->end};
    }
    known = nextHole(at);
    askedAt = at;
    return known;
  };
  for (const Span& span : spans) {
    const std::uint64_t spanEnd = span.end();
    for (std::uint64_t at = span.offset; at < spanEnd;) {
      const std::optional<Extent> hole = holeFrom(at);
      if (!hole || hole->start >= spanEnd || hole->end <= hole->start) break;
      if (found == holes.size()) return std::nullopt;
      holes[found++] = {hole->start, std::min(hole->end, spanEnd), hole->end};
      at = hole->end;
    }
  }
  return found;
}

}  // namespace langswap
