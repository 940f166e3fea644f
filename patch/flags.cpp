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

// The scan, as it runs between two flags written, keeps three invariants:
// 1. A try starts only where the flag's first two bytes stand together.
// 2. A failed try at p consumes p to p + matchLength(p): the next starts after.
// 3. No whole copy of the flag lies before the copy that findCopy found.
// So only a whole copy can be matched, and a failed try matters only where it
// runs into the start of one. The scan looks for whole copies by the flag's
// two rarest bytes, which skips over common bytes as fast as over rare ones,
// and at each copy asks whether a try that began within the nine bytes before
// it may run into it. Where one may (where the flag's start overlaps its own
// later bytes), it replays the tries exactly, from the last free place before
// the copy: a place where no try is under way, whatever tries came before.
namespace {

// How many bytes of `flag` stand at p, to the first that differs.
std::uint32_t matchLength(const std::uint8_t* p, const Flag& flag) {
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

// The last free place from `freeAt` up to `copyAt`: one that no try begun at
// or after `freeAt` can consume (invariant 2), whatever tries the scan makes
// before it. `copyAt` is the first whole copy from `freeAt` on (invariant 3).
std::uint32_t lastFreePlace(const std::uint8_t* image, std::uint32_t freeAt, std::uint32_t copyAt,
                            const Flag& flag) {
  std::uint32_t candidate = copyAt;
  while (candidate > freeAt) {
    // The first try within reach of `candidate` that may consume it: one
    // that starts on the first two bytes (invariant 1) and matches up to it.
    std::uint32_t tryAt = std::max(freeAt, candidate - (kFlagSize - 1));
    while (tryAt < candidate) {
      const std::uint32_t matched = matchLength(image + tryAt, flag);
      if (matched >= 2 && tryAt + matched >= candidate) break;
      ++tryAt;
    }
    if (tryAt == candidate) return candidate;
    candidate = tryAt;  // the try there may consume every place after it up to here
  }
  return freeAt;
}

// Replays the tries from the free place `freeAt`, exactly as the scan makes
// them, until one starts at `copyAt` (returned) or one consumes the copy's
// start, leaving the scan free at the place returned, past `copyAt`.
std::uint32_t replayTries(const std::uint8_t* image, const std::uint8_t* end, std::uint32_t freeAt,
                          std::uint32_t copyAt, const Flag& flag) {
  const BytePair firstTwo{0, 1, flag[0], flag[1]};
  std::uint32_t place = freeAt;
  while (place <= copyAt) {
    // The copy itself holds the first two bytes, so the next try is found at
    // or before it.
    const std::uint8_t* const found = findPair(image + place, end, firstTwo);
    assert(found != nullptr && found <= image + copyAt);
    const auto tryAt = static_cast<std::uint32_t>(found - image);
    if (tryAt == copyAt) return copyAt;
    place = tryAt + matchLength(image + tryAt, flag) + 1;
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
  std::uint32_t freeAt = kChainStart;  // no try is under way here
  while (const std::uint8_t* found = findCopy(image + freeAt, end, *rows[phase], rarest[phase])) {
    const auto copyAt = static_cast<std::uint32_t>(found - image);
    const std::uint32_t replayFrom = lastFreePlace(image, freeAt, copyAt, *rows[phase]);
    const std::uint32_t freeAfter = replayTries(image, end, replayFrom, copyAt, *rows[phase]);
    if (freeAfter != copyAt) {  // a failed try consumed the copy's start
      freeAt = freeAfter;
      continue;
    }
    std::memcpy(image + copyAt, rows[phase ^ 1]->data(), kFlagSize);
    if (writes.count < writes.offsets.size()) writes.offsets[writes.count] = copyAt;
    ++writes.count;
    writes.last = copyAt;
    phase ^= 1;
    freeAt = copyAt + kFlagSize;
  }
  return true;
}

}  // namespace langswap
