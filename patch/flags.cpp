#include "patch/flags.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "patch/search.hpp"

namespace langswap {

bool findFlags(const std::uint8_t* image, std::uint32_t length,
               FlagTable& flags) {
  // 64-bit offsets: a chain whose next block would lie past 4 GiB does not
  // fit rather than wrapping around to an earlier part of the image.
  std::uint64_t block = kChainStart;
  for (std::uint32_t k = 0;; ++k) {
    if (block + kFlagSize > length) return false;
    std::memcpy(flags[k].data(), image + block, kFlagSize);
    if (k + 1 == kBlockCount) return true;  // block 9's body length is not needed
    if (block + kBodyLengthOffset + kBodyLengthSize > length) return false;
    const std::uint8_t* field = image + block + kBodyLengthOffset;
    const std::uint32_t body = std::uint32_t{field[0]} |
                               std::uint32_t{field[1]} << 8 |
                               std::uint32_t{field[2]} << 16 |
                               std::uint32_t{field[3]} << 24;
    block += kHeadSize + std::uint64_t{body};
  }
}

// The scan, as it runs between two flags written: from a place where it
// stands fresh (no byte matched), it tries the flag wherever the flag's first
// two bytes stand together, as nothing else can bring it two bytes into a
// match. A try that fails swallows the byte it fails on, and the scan stands
// fresh again after that byte. So only a whole copy of the flag can be
// matched, and a failing try matters only where it runs into the start of
// one: the scan looks for whole copies by the flag's two rarest bytes, which
// skips over common bytes as fast as over rare ones, and at each copy asks
// whether a try that began within the nine bytes before it may run into it.
// Where one may (where the flag's start overlaps its own later bytes), it
// steps through the tries exactly, from the last place before the copy that
// no try can reach.
namespace {

// How many bytes of `flag` stand at p, to the first that differs.
std::uint32_t matchedAt(const std::uint8_t* p, const Flag& flag) {
  std::uint32_t n = 0;
  while (n < kFlagSize && p[n] == flag[n]) ++n;
  return n;
}

// The first whole copy of `flag` in [from, end), or null.
const std::uint8_t* findCopy(const std::uint8_t* from, const std::uint8_t* end, const Flag& flag,
                             const BytePair& rarest) {
  for (const std::uint8_t* p = from; (p = findPair(p, end, rarest)) != nullptr; ++p) {
    if (std::memcmp(p, flag.data(), kFlagSize) == 0) return p;
  }
  return nullptr;
}

// The last place from `fresh` up to `copy` that no try begun at or after
// `fresh` can reach, whatever tries the scan makes before it: there the scan
// stands fresh. No whole copy starts before `copy`.
std::uint32_t lastFreshPlace(const std::uint8_t* image, std::uint32_t fresh, std::uint32_t copy,
                             const Flag& flag) {
  std::uint32_t place = copy;
  while (place > fresh) {
    // A try at p fails on byte p + matchedAt(p) and reaches every place up to it.
    std::uint32_t p = std::max(fresh, place - (kFlagSize - 1));
    while (p < place) {
      const std::uint32_t matched = matchedAt(image + p, flag);
      if (matched >= 2 && p + matched >= place) break;
      ++p;
    }
    if (p == place) return place;
    place = p;  // the try at p may reach every place after it up to here
  }
  return fresh;
}

// Steps through the tries from `fresh`, exactly as the scan makes them, until
// one begins at `copy` (returned) or the scan stands fresh past it (the place
// returned).
std::uint32_t stepTo(const std::uint8_t* image, const std::uint8_t* end, std::uint32_t fresh,
                     std::uint32_t copy, const Flag& flag) {
  const BytePair firstTwo{0, 1, flag[0], flag[1]};
  std::uint32_t place = fresh;
  while (place <= copy) {
    // The copy itself holds the pair: a try is found by it at the latest.
    const auto tried = static_cast<std::uint32_t>(findPair(image + place, end, firstTwo) - image);
    if (tried == copy) return copy;
    place = tried + matchedAt(image + tried, flag) + 1;
  }
  return place;
}

}  // namespace

bool swapFlags(std::uint8_t* image, std::uint32_t length, int language,
               FlagWrites& writes) {
  assert(language >= 1 && language < static_cast<int>(kBlockCount));
  writes.count = 0;
  writes.last = 0;
  FlagTable flags;
  if (!findFlags(image, length, flags)) return false;

  // Phase 0 searches block 0's flag and writes the chosen one over it; phase 1
  // the other way round. Matches never overlap and every write lies behind the
  // place the scan has reached, so written bytes are never examined again.
  const Flag* rows[2] = {&flags[0], &flags[static_cast<unsigned>(language)]};
  const BytePair rarest[2] = {rarestPairOf(*rows[0]), rarestPairOf(*rows[1])};
  const std::uint8_t* const end = image + length;
  unsigned phase = 0;
  std::uint32_t fresh = kChainStart;
  while (const std::uint8_t* found = findCopy(image + fresh, end, *rows[phase], rarest[phase])) {
    const auto copy = static_cast<std::uint32_t>(found - image);
    const std::uint32_t from = lastFreshPlace(image, fresh, copy, *rows[phase]);
    const std::uint32_t next = stepTo(image, end, from, copy, *rows[phase]);
    if (next != copy) {  // a try ran into the copy and swallowed its start
      fresh = next;
      continue;
    }
    std::memcpy(image + copy, rows[phase ^ 1]->data(), kFlagSize);
    if (writes.count < writes.offsets.size()) writes.offsets[writes.count] = copy;
    ++writes.count;
    writes.last = copy;
    phase ^= 1;
    fresh = copy + kFlagSize;
  }
  return true;
}

}  // namespace langswap
