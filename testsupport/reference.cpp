#include "testsupport/reference.hpp"

namespace langswap::test {

bool referenceSwapFlags(std::uint8_t* image, std::uint32_t length, int language,
                        std::vector<std::uint32_t>* offsets) {
  std::uint8_t flags[10][10];
  std::uint64_t block = 53;
  for (int k = 0; k < 10; ++k) {
    if (block + 10 > length) return false;
    for (std::uint32_t i = 0; i < 10; ++i) flags[k][i] = image[block + i];
    if (k == 9) break;
    if (block + 20 > length) return false;
    std::uint64_t body = 0;
    for (std::uint32_t i = 4; i > 0; --i) body = body * 256 + image[block + 15 + i];
    block = block + 25 + body;
  }

  int phase = 0;  // the parity of the swap count
  int matched = 0;
  for (std::uint32_t pos = 53; pos < length; ++pos) {
    const std::uint8_t* search = flags[phase * language];
    const std::uint8_t* replacement = flags[(1 - phase) * language];
    const std::uint8_t b = image[pos];
    if (b == search[matched]) {
      matched = matched + 1;
      if (matched == 10) {
        for (std::uint32_t i = 0; i < 10; ++i) image[pos - 9 + i] = replacement[i];
        if (offsets != nullptr) offsets->push_back(pos - 9);
        matched = 0;
        phase = 1 - phase;
      }
    } else if (matched == 1 && b == search[0]) {
      matched = 1;
    } else {
      matched = 0;
    }
  }
  return true;
}

}  // namespace langswap::test
