// The file image: the whole file in one buffer of its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace langswap {

struct ImageRelease {
  std::size_t mapped = 0;  // the size of a mapping of its own, 0 for the heap
  void operator()(std::uint8_t* bytes) const noexcept;
};
using Image = std::unique_ptr<std::uint8_t[], ImageRelease>;

enum class LoadFailure { kNone, kOutOfMemory, kShortRead };

struct LoadedImage {
  Image image;  // null unless every byte arrived
  LoadFailure failure = LoadFailure::kNone;
};

// Reads `length` bytes of `file` from its position into a new image. The
// image exists only when every one of them arrived, so that a short read can
// never be written back with zeros in place of the file's tail.
LoadedImage loadImage(std::FILE* file, std::uint32_t length);

}  // namespace langswap
