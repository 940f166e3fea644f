// The file image: one zero-filled heap buffer of the file's length.
#pragma once

#include <cstdint>
#include <memory>

namespace langswap {

struct ImageRelease {
  void operator()(std::uint8_t* bytes) const noexcept;
};
using Image = std::unique_ptr<std::uint8_t[], ImageRelease>;

// Returns a zero-filled buffer of `length` bytes (a valid one for length 0),
// or null when the memory cannot be had.
Image allocateImage(std::uint32_t length);

}  // namespace langswap
