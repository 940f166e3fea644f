#include "app/plan.hpp"

#include <algorithm>
#include <cassert>

namespace langswap {

Plan planWrites(const FlagWrites& writes) {
  assert(writes.offsets.size() <= kRecordedWrites);
  Plan plan;
  // Spans come in ascending order and never overlap, as the flags do.
  const auto add = [&plan](std::uint32_t from, std::uint32_t to) {
    plan.bytes += to - from;
    if (plan.count > 0) {
      Span& previous = plan.spans[plan.count - 1];
      const std::uint32_t gap = from - (previous.offset + previous.size);
      if (gap < kFlagSize) {
        plan.bytes += gap;
        previous.size = to - previous.offset;
        return;
      }
    }
    plan.spans[plan.count++] = {from, to - from};
  };
  const std::size_t recorded = std::min<std::size_t>(writes.count, writes.offsets.size());
  for (std::size_t i = 0; i < recorded; ++i) {
    add(writes.offsets[i], writes.offsets[i] + kFlagSize);
  }
  if (writes.count > recorded) {
    add(recorded == 0 ? kChainStart : writes.offsets[recorded - 1] + kFlagSize,
        writes.last + kFlagSize);
  }
  return plan;
}

}  // namespace langswap
