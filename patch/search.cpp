#include "patch/search.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LANGSWAP_PAIRS_SSE2 1
#endif

namespace langswap {

namespace {

// How common each byte is in text, from 0 up: a rough guess, fixed, that only
// decides which bytes of a flag the scan looks for, never what matches. Zero
// is every other byte of Latin text in UTF-16; then the space, line breaks and
// letters by their frequency in English; digits and punctuation; the lead and
// continuation bytes of UTF-8 and the high bytes of Hangul and Han in UTF-16;
// then other ASCII, other high bytes and control bytes.
constexpr std::array<std::uint8_t, 256> kCommonness = [] {
  std::array<std::uint8_t, 256> rank{};
  for (std::size_t b = 0; b < rank.size(); ++b) rank[b] = b < 0x20 ? 10 : b < 0x80 ? 60 : 40;
  for (std::size_t b = 0x80; b <= 0xbf; ++b) rank[b] = 110;  // UTF-8 continuation
  for (std::size_t b = 0xe0; b <= 0xef; ++b) rank[b] = 110;  // UTF-8 leads of Hangul and Han
  for (std::size_t b = 0xac; b <= 0xd7; ++b) rank[b] = 120;  // UTF-16 Hangul
  for (std::size_t b = 0x4e; b <= 0x9f; ++b) rank[b] = 100;  // UTF-16 Han, and ASCII below
  for (const char c : std::string_view("0123456789.,'\"-:;!?()")) rank[static_cast<std::uint8_t>(c)] = 130;
  constexpr std::string_view letters = "etaoinshrdlcumwfgypbvkjxqz";  // commonest first
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto lower = static_cast<std::size_t>(letters[i]);
    rank[lower] = static_cast<std::uint8_t>(240 - 4 * i);
    rank[lower - 0x20] = static_cast<std::uint8_t>(140 - 2 * i);  // the capital
  }
  rank['\n'] = rank['\r'] = 200;
  rank[' '] = 250;
  rank[0] = 255;
  return rank;
}();

}  // namespace

BytePair rarestPairOf(const Flag& flag) {
  const auto rarer = [&flag](std::uint32_t i, std::uint32_t j) {
    return kCommonness[flag[i]] < kCommonness[flag[j]];
  };
  std::uint32_t first = 0;
  for (std::uint32_t i = 1; i < kFlagSize; ++i) first = rarer(i, first) ? i : first;
  std::uint32_t second = first == 0 ? 1 : 0;
  for (std::uint32_t i = 0; i < kFlagSize; ++i) second = i != first && rarer(i, second) ? i : second;
  return {first, second, flag[first], flag[second]};
}

const std::uint8_t* findPair(const std::uint8_t* from, const std::uint8_t* end, const BytePair& pair) {
  if (end - from < kFlagSize) return nullptr;
  const std::uint8_t* const last = end - kFlagSize;  // the last place a flag fits
  const std::uint8_t* p = from;
  // memchr finds the rarer byte fastest where it is as rare as the table
  // says; where it turns up without the other, this text may not be that
  // text.
  const auto nextA = [&p, last, &pair] {
    const void* hit = std::memchr(p + pair.first, pair.a, static_cast<std::size_t>(last - p) + 1);
    p = hit == nullptr ? nullptr : static_cast<const std::uint8_t*>(hit) - pair.first;
    return p != nullptr;
  };
#ifdef LANGSWAP_PAIRS_SSE2
  // Where it does, both bytes are compared, 64 places a step, for a stretch
  // of places: p[first] to p[first + 63] with a, p[second] to p[second + 63]
  // with b. Both places are below kFlagSize, so while a step's last place is
  // at most `last`, every byte read lies before `end`. After the stretch,
  // memchr has another chance.
  constexpr std::ptrdiff_t kStretch = 65536;
  const __m128i va = _mm_set1_epi8(static_cast<char>(pair.a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(pair.b));
  const auto both = [&](const std::uint8_t* q) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + pair.first));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + pair.second));
    return _mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb));
  };
  const auto bits = [](__m128i m) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m)));
  };
  while (nextA()) {
    if (p[pair.second] == pair.b) return p;
    ++p;
    const bool toTheEnd = last - p <= kStretch;
    const std::uint8_t* const stop = toTheEnd ? last : p + kStretch;
    for (; stop - p >= 63; p += 64) {
      const __m128i m0 = both(p);
      const __m128i m1 = both(p + 16);
      const __m128i m2 = both(p + 32);
      const __m128i m3 = both(p + 48);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) != 0) {
        return p + std::countr_zero(bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48);
      }
    }
    if (toTheEnd) {
      for (; p <= last; ++p) {
        if (p[pair.first] == pair.a && p[pair.second] == pair.b) return p;
      }
      return nullptr;
    }
  }
#else
  for (; p <= last && nextA(); ++p) {
    if (p[pair.second] == pair.b) return p;
  }
#endif
  return nullptr;
}

}  // namespace langswap
