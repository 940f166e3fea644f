// The file image: one zero-filled buffer of the file's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace langswap {

struct ImageRelease {
  std::size_t mapped = 0;  // the size of a mapping of its own, 0 for the heap
  void operator()(std::uint8_t* bytes) const noexcept;
};
using Image = std::unique_ptr<std::uint8_t[], ImageRelease>;

// Returns a zero-filled buffer of `length` bytes (a valid one for length 0),
// or null when the memory cannot be had.
Image allocateImage(std::uint32_t length);

}  // namespace langswap
