#include "patch/flags.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "patch/search.hpp"

namespace langswap {

Chain walkChain(std::uint32_t length, FlagTable& flags, const ReadBytes& read, BlockStarts* starts) {
  // 64-bit offsets: a chain whose next block would lie past 4 GiB does not
  // fit rather than wrapping around to an earlier part of the image.
  std::uint64_t block = kChainStart;
  for (std::uint32_t k = 0;; ++k) {
    // Block 9's body length is not needed.
    const bool lastBlock = k + 1 == kBlockCount;
    std::array<std::uint8_t, kBodyLengthOffset + kBodyLengthSize> head;
    const auto size = static_cast<std::uint32_t>(lastBlock ? kFlagSize : head.size());
    if (block + size > length) return Chain::kBroken;
    if (!read(static_cast<std::uint32_t>(block), head.data(), size)) return Chain::kUnread;
    std::copy_n(head.begin(), kFlagSize, flags[k].begin());
    if (starts != nullptr) (*starts)[k] = static_cast<std::uint32_t>(block);
    if (lastBlock) return Chain::kWhole;
    const std::uint8_t* field = head.data() + kBodyLengthOffset;
    const std::uint32_t body = std::uint32_t{field[0]} | std::uint32_t{field[1]} << 8 |
                               std::uint32_t{field[2]} << 16 | std::uint32_t{field[3]} << 24;
    block += kHeadSize + std::uint64_t{body};
  }
}

bool findFlags(const std::uint8_t* image, std::uint32_t length, FlagTable& flags) {
  const auto copy = [image](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
    std::memcpy(bytes, image + offset, size);
    return true;
  };
  return walkChain(length, flags, copy) == Chain::kWhole;
}

void recordWrite(FlagWrites& writes, std::uint32_t offset) {
  if (writes.count < writes.offsets.size()) writes.offsets[writes.count] = offset;
  ++writes.count;
  writes.lastOffset = offset;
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
// Places below are counted from the start of the piece the scan is in.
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

// The last free place from `freeAt` up to `until`: one that no try begun at
// or after `freeAt` can consume (invariant 2), whatever tries the scan makes
// before it. No whole copy starts in [freeAt, until) (invariant 3), and the
// bytes up to until + kFlagSize - 2 are at hand.
std::uint32_t lastFreePlace(const std::uint8_t* bytes, std::uint32_t freeAt, std::uint32_t until,
                            const Flag& flag) {
  std::uint32_t candidate = until;
  while (candidate > freeAt) {
    // The first try within reach of `candidate` that may consume it: one
    // that starts on the first two bytes (invariant 1) and matches up to it.
    std::uint32_t tryAt = candidate - std::min(candidate - freeAt, kFlagSize - 1);
    while (tryAt < candidate) {
      const std::uint32_t matched = matchLength(bytes + tryAt, flag);
      if (matched >= 2 && tryAt + matched >= candidate) break;
      ++tryAt;
    }
    if (tryAt == candidate) return candidate;
    candidate = tryAt;  // the try there may consume every place after it up to here
  }
  return freeAt;
}

// Replays the tries that start in [freeAt, until), from the free place
// `freeAt`, exactly as the scan makes them, and returns the first place from
// `until` on where the scan is free: `until` itself, or the place after a try
// that ran into it. No whole copy starts in [freeAt, until), and the bytes up
// to until + kFlagSize - 2 are at hand.
std::uint32_t replayTries(const std::uint8_t* bytes, std::uint32_t freeAt, std::uint32_t until,
                          const Flag& flag) {
  const BytePair firstTwo{0, 1, flag[0], flag[1]};
  const std::uint8_t* const end = bytes + until + kFlagSize - 1;
  std::uint32_t place = freeAt;
  while (place < until) {
    // The last place findPair may give is until - 1.
    const std::uint8_t* const found = findPair(bytes + place, end, firstTwo);
    if (found == nullptr) return until;
    place = static_cast<std::uint32_t>(found - bytes) + matchLength(found, flag) + 1;
  }
  return place;
}

}  // namespace

Scan startScan(const FlagTable& flags, int language) {
  assert(language >= 1 && language < static_cast<int>(kBlockCount));
  Scan scan;
  scan.rows = {flags[0], flags[static_cast<unsigned>(language)]};
  scan.rarest = {rarestPairOf(scan.rows[0]), rarestPairOf(scan.rows[1])};
  return scan;
}

bool nextWrite(Scan& scan, const Piece& piece, FlagWrite& write) {
  assert(scan.freeAt >= piece.at && scan.freeAt - piece.at <= piece.size);
  const std::uint8_t* const bytes = piece.bytes;
  const std::uint8_t* const end = bytes + piece.size;
  for (;;) {
    const Flag& flag = scan.rows[scan.phase];
    const std::uint32_t freeAt = scan.freeAt - piece.at;
    const std::uint8_t* const found = findCopy(bytes + freeAt, end, flag, scan.rarest[scan.phase]);
    if (found == nullptr) {
      // Every try that starts before the last place a flag fits is whole in
      // the piece: the next piece begins where the scan is free after them.
      if (!piece.endsImage && piece.size - freeAt >= kFlagSize) {
        const std::uint32_t until = piece.size - (kFlagSize - 1);
        const std::uint32_t lastFree = lastFreePlace(bytes, freeAt, until, flag);
        scan.freeAt = piece.at + replayTries(bytes, lastFree, until, flag);
      }
      return false;
    }
    const auto copyAt = static_cast<std::uint32_t>(found - bytes);
    const std::uint32_t lastFree = lastFreePlace(bytes, freeAt, copyAt, flag);
    const std::uint32_t freeAfter = replayTries(bytes, lastFree, copyAt, flag);
    if (freeAfter != copyAt) {  // a failed try consumed the copy's start
      scan.freeAt = piece.at + freeAfter;
      continue;
    }
    write = {piece.at + copyAt, &scan.rows[scan.phase ^ 1]};
    scan.phase ^= 1;
    scan.freeAt = write.offset + kFlagSize;
    return true;
  }
}

bool swapFlags(std::uint8_t* image, std::uint32_t length, int language,
               FlagWrites& writes) {
  writes.count = 0;
  writes.lastOffset = 0;
  FlagTable flags;
  if (!findFlags(image, length, flags)) return false;
  // Matches never overlap and every write lies behind the place the scan has
  // reached, so written bytes are never examined again.
  Scan scan = startScan(flags, language);
  const Piece whole{image, 0, length, true};
  FlagWrite write;
  while (nextWrite(scan, whole, write)) {
    std::memcpy(image + write.offset, write.flag->data(), kFlagSize);
    recordWrite(writes, write.offset);
  }
  return true;
}

}  // namespace langswap
