#include "app/plan.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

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

void applyWrites(const Plan& plan, const FlagWrites& writes, const Scan& scan,
                 std::uint8_t* bytes) {
  // Where the file's byte at `offset` is in `bytes`; asked in ascending order.
  std::size_t span = 0;
  std::uint64_t spanAt = 0;  // the first byte of spans[span] in `bytes`
  const auto at = [&](std::uint32_t offset) {
    while (plan.spans[span].end() <= offset) spanAt += plan.spans[span++].size;
    return bytes + spanAt + (offset - plan.spans[span].offset);
  };
  // The scan writes block `language`'s flag over the first copy it matches,
  // block 0's over the second, and so on.
  const std::size_t recorded = std::min<std::size_t>(writes.count, writes.offsets.size());
  for (std::size_t i = 0; i < recorded; ++i) {
    std::memcpy(at(writes.offsets[i]), scan.rows[(i + 1) % 2].data(), kFlagSize);
  }
  if (writes.count == recorded) return;
  // Past the record, one span runs on to the end of the last flag written.
  Scan rest = scan;
  rest.phase = recorded % 2;
  rest.freeAt = recorded == 0 ? kChainStart : writes.offsets[recorded - 1] + kFlagSize;
  std::uint8_t* const restBytes = at(rest.freeAt);
  const Piece piece{restBytes, rest.freeAt, writes.last + kFlagSize - rest.freeAt, true};
  FlagWrite write;
  [[maybe_unused]] std::uint32_t found = 0;
  while (nextWrite(rest, piece, write)) {
    std::memcpy(restBytes + (write.offset - piece.at), write.flag->data(), kFlagSize);
    ++found;
  }
  assert(found == writes.count - recorded && write.offset == writes.last);
}

}  // namespace langswap
