#include "app/image.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace langswap {

LoadedImage loadImage(std::FILE* file, std::uint32_t length) {
  // The scan takes differences of pointers into the image: on a 32-bit
  // system an image of 2 GiB or more is more than it can address anyway.
  if (std::cmp_greater(length, PTRDIFF_MAX)) {
    return {nullptr, LoadFailure::kOutOfMemory, nullptr};
  }
  LoadedImage mapped = mapImage(file, length);
  if (mapped.image || mapped.failure != LoadFailure::kNone) return mapped;
  // The plain read, for files that cannot be mapped (see mapImage): a
  // zero-filled buffer of the file's length, and the file read into it.
  Image image(static_cast<std::uint8_t*>(std::calloc(length == 0 ? 1 : length, 1)));
  if (!image) return {nullptr, LoadFailure::kOutOfMemory, nullptr};
  if (std::fread(image.get(), 1, length, file) != length) {
    return {nullptr, LoadFailure::kShortRead, nullptr};
  }
  return {std::move(image), LoadFailure::kNone, nullptr};
}

}  // namespace langswap
