#include "app/image.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace langswap {

void ImageRelease::operator()(std::uint8_t* bytes) const noexcept {
#if defined(__linux__)
  if (mapped != 0) {
    munmap(bytes, mapped);
    return;
  }
#endif
  std::free(bytes);
}

namespace {

Image heapImage(std::uint32_t length) {
  return Image(static_cast<std::uint8_t*>(std::calloc(length == 0 ? 1 : length, 1)));
}

#if defined(__linux__)

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this a few 4 KiB page faults cost less than clearing a huge page.
constexpr std::uint32_t kSmallImage = std::uint32_t{64} << 10;

std::uintptr_t roundUp(std::uintptr_t value) {
  return (value + kHugePage - 1) & ~(kHugePage - 1);
}

// An image that is not small is mapped on its own, 2 MiB-aligned and advised
// for transparent huge pages: the read then faults in one page per 2 MiB
// rather than per 4 KiB, and page faults dominate the time of a whole run.
// Fresh anonymous pages are zero. Returns null when the memory cannot be had.
Image allocateImage(std::uint32_t length) {
  if (length < kSmallImage) return heapImage(length);
  if (std::uint64_t{length} + 2 * kHugePage > SIZE_MAX) return Image(nullptr);
  const std::size_t size = roundUp(length);
  void* map = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return Image(nullptr);
  const auto first = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = roundUp(first);
  // Keep [aligned, aligned + size) and give back the rest of the mapping: the
  // head when the mapping was not aligned, and always some tail.
  if (aligned != first) munmap(map, aligned - first);
  munmap(reinterpret_cast<void*>(aligned + size), kHugePage - (aligned - first));
  auto* bytes = reinterpret_cast<std::uint8_t*>(aligned);
#if defined(MADV_HUGEPAGE)
  madvise(bytes, size, MADV_HUGEPAGE);  // only advice: without it, 4 KiB pages
#endif
  return Image(bytes, ImageRelease{size});
}

#else

Image allocateImage(std::uint32_t length) { return heapImage(length); }

#endif

}  // namespace

LoadedImage loadImage(std::FILE* file, std::uint32_t length) {
  // The scan takes differences of pointers into the image: on a 32-bit
  // system an image of 2 GiB or more is more than it can address anyway.
  if (std::cmp_greater(length, PTRDIFF_MAX)) {
    return {nullptr, LoadFailure::kOutOfMemory};
  }
  Image image = allocateImage(length);
  if (!image) return {nullptr, LoadFailure::kOutOfMemory};
  if (std::fread(image.get(), 1, length, file) != length) {
    return {nullptr, LoadFailure::kShortRead};
  }
  return {std::move(image), LoadFailure::kNone};
}

}  // namespace langswap
