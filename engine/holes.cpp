#include "engine/holes.hpp"

#include <algorithm>

namespace langswap {

std::optional<std::size_t> findSpanHoles(std::span<const Span> spans, const NextHole& nextHole,
                                         std::span<SpanHole> holes) {
  std::size_t found = 0;
  for (const Span& span : spans) {
    const std::uint64_t spanEnd = span.end();
    for (std::uint64_t at = span.offset; at < spanEnd;) {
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
