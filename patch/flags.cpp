#include "patch/flags.hpp"

#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LANGSWAP_PAIRS_SSE2 1
#endif

namespace langswap {

namespace {

#ifdef LANGSWAP_PAIRS_SSE2
// findPair by comparing whole pairs, 64 candidates a step: the bytes at
// p + i with a and the bytes at p + i + 1 with b, so each step reads p[0] to
// p[64]. The last few candidates one by one.
const std::uint8_t* findPairWide(const std::uint8_t* p, const std::uint8_t* end,
                                 std::uint8_t a, std::uint8_t b) {
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const auto pairsAt = [&](const std::uint8_t* q) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
    return _mm_and_si128(_mm_cmpeq_epi8(first, va), _mm_cmpeq_epi8(second, vb));
  };
  const auto bits = [](__m128i m) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m)));
  };
  for (; end - p > 64; p += 64) {
    const __m128i m0 = pairsAt(p);
    const __m128i m1 = pairsAt(p + 16);
    const __m128i m2 = pairsAt(p + 32);
    const __m128i m3 = pairsAt(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) != 0) {
      return p + std::countr_zero(bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48);
    }
  }
  for (; end - p >= 2; ++p) {
    if (p[0] == a && p[1] == b) return p;
  }
  return end;
}
#endif

// Returns the first p in [from, end - 1) with p[0] == a and p[1] == b, or end.
// memchr finds `a` fastest where it is rare, as a flag's first byte usually
// is; once `a` turns up without `b`, whole pairs are compared.
const std::uint8_t* findPair(const std::uint8_t* from, const std::uint8_t* end,
                             std::uint8_t a, std::uint8_t b) {
  const std::uint8_t* p = from;
  while (end - p >= 2) {
    const void* hit = std::memchr(p, a, static_cast<std::size_t>(end - p - 1));
    if (hit == nullptr) return end;
    p = static_cast<const std::uint8_t*>(hit);
    if (p[1] == b) return p;
#ifdef LANGSWAP_PAIRS_SSE2
    return findPairWide(p + 1, end, a, b);
#else
    ++p;
#endif
  }
  return end;
}

}  // namespace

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

bool swapFlags(std::uint8_t* image, std::uint32_t length, int language,
               FlagWrites& writes) {
  assert(language >= 1 && language < static_cast<int>(kBlockCount));
  writes.count = 0;
  writes.last = 0;
  FlagTable flags;
  if (!findFlags(image, length, flags)) return false;

  // Phase 0 searches block 0's flag and writes the chosen one over it; phase 1
  // the other way round. Matches never overlap and every write lies behind the
  // position, so written bytes are never examined again.
  const Flag* rows[2] = {&flags[0], &flags[static_cast<unsigned>(language)]};
  unsigned phase = 0;
  // A match that starts after `lastStart` cannot complete before the end, and
  // a partial match at the end is dropped: only starts up to it matter. The
  // chain holds a flag, so the image holds at least that many bytes.
  const std::uint32_t lastStart = length - kFlagSize;
  const std::uint8_t* const pairsEnd = image + lastStart + 2;  // pairs start before end - 1
  std::uint32_t pos = kChainStart;
  while (pos <= lastStart) {
    const Flag& search = *rows[phase];
    // While no byte is matched, a byte equal to the flag's first byte changes
    // the state only when the next byte equals its second: otherwise that
    // next byte is examined afresh, as if the first had not matched. So skip
    // to the next pair of the flag's first two bytes.
    const std::uint8_t* pair = findPair(image + pos, pairsEnd, search[0], search[1]);
    if (pair == pairsEnd) break;
    const auto start = static_cast<std::uint32_t>(pair - image);
    std::uint32_t matched = 2;
    while (matched < kFlagSize && image[start + matched] == search[matched]) ++matched;
    if (matched == kFlagSize) {
      std::memcpy(image + start, rows[phase ^ 1]->data(), kFlagSize);
      if (writes.count < writes.offsets.size()) writes.offsets[writes.count] = start;
      ++writes.count;
      writes.last = start;
      phase ^= 1;
      pos = start + kFlagSize;
    } else {
      // After a partial match of two bytes or more, the mismatching byte
      // begins no match.
      pos = start + matched + 1;
    }
  }
  return true;
}

}  // namespace langswap
