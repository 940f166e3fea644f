#include "patch/flags.hpp"

#include <cassert>
#include <cstring>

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
    if (block + kBodyLengthOffset + 4 > length) return false;
    const std::uint8_t* field = image + block + kBodyLengthOffset;
    const std::uint32_t body = std::uint32_t{field[0]} |
                               std::uint32_t{field[1]} << 8 |
                               std::uint32_t{field[2]} << 16 |
                               std::uint32_t{field[3]} << 24;
    block += kHeadSize + std::uint64_t{body};
  }
}

bool swapFlags(std::uint8_t* image, std::uint32_t length, int language) {
  assert(language >= 1 && language < static_cast<int>(kBlockCount));
  FlagTable flags;
  if (!findFlags(image, length, flags)) return false;

  // Phase 0 searches block 0's flag and writes the chosen one over it; phase 1
  // the other way round. Matches never overlap and every write lies behind the
  // position, so written bytes are never examined again.
  const Flag* rows[2] = {&flags[0], &flags[static_cast<unsigned>(language)]};
  unsigned phase = 0;
  std::uint32_t pos = kChainStart;
  while (pos < length) {
    const Flag& search = *rows[phase];
    // With no byte matched, only a byte equal to the flag's first byte changes
    // the state of the scan: skip to the next one.
    const void* hit = std::memchr(image + pos, search[0], length - pos);
    if (hit == nullptr) break;
    const auto start = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - image);
    const std::uint32_t left = length - start;
    std::uint32_t matched = 1;
    while (matched < kFlagSize && matched < left && image[start + matched] == search[matched]) {
      ++matched;
    }
    if (matched == kFlagSize) {
      std::memcpy(image + start, rows[phase ^ 1]->data(), kFlagSize);
      phase ^= 1;
      pos = start + kFlagSize;
    } else if (matched == left) {
      break;  // a partial match at the end is dropped
    } else if (matched == 1) {
      pos = start + 1;  // the mismatching byte may begin a match itself
    } else {
      pos = start + matched + 1;  // after a longer partial match it may not
    }
  }
  return true;
}

}  // namespace langswap
