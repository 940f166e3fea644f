#include "testsupport/check.hpp"

#include <algorithm>
#include <vector>

#include "patch/flags.hpp"
#include "testsupport/reference.hpp"

namespace langswap::test {

std::string checkInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size - 1 > UINT32_MAX) return {};
  const int language = 1 + data[0] % 9;
  const std::vector<std::uint8_t> image(data + 1, data + size);
  const auto length = static_cast<std::uint32_t>(image.size());
  std::vector<std::uint8_t> actual = image;
  std::vector<std::uint8_t> expected = image;
  const bool fits = swapFlags(actual.data(), length, language);
  if (fits != referenceSwapFlags(expected.data(), length, language)) {
    return "swapFlags and the reference disagree on whether the chain fits";
  }
  if (actual != expected) return "swapFlags and the reference wrote different bytes";
  const std::uint32_t leadIn = std::min(length, kChainStart);
  if (!std::equal(image.begin(), image.begin() + leadIn, actual.begin())) {
    return "the lead-in changed";
  }
  if (!fits && actual != image) return "a refused image changed";
  return {};
}

}  // namespace langswap::test
