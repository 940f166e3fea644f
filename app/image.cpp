#include "app/image.hpp"

#include <cstdlib>

namespace langswap {

void ImageRelease::operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }

Image allocateImage(std::uint32_t length) {
  const std::size_t size = length == 0 ? 1 : length;
  return Image(static_cast<std::uint8_t*>(std::calloc(size, 1)));
}

}  // namespace langswap
