// The file image: the whole file's bytes at one address, the file's length
// long. On POSIX systems the file itself, mapped privately: the scan reads
// the system's cache of it in place, and only the pages it writes become the
// run's own. Elsewhere, and where a file cannot be mapped, a buffer that the
// file is read into. One implementation of the mapping per platform:
// image_posix.cpp and image_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace langswap {

struct ImageRelease {
  std::size_t mapped = 0;  // the length of the file's mapping, 0 for a buffer
  void operator()(std::uint8_t* bytes) const noexcept;
};
using Image = std::unique_ptr<std::uint8_t[], ImageRelease>;

enum class LoadFailure { kNone, kOutOfMemory, kShortRead };

// While it lives, a page of a mapped image that the file can no longer give
// (another program truncated the file, or its device failed) reads as zeros,
// and is noted, rather than ending the process. Only a mapped image has one.
struct PageGuard;
struct PageGuardEnd {
  void operator()(PageGuard* guard) const noexcept;
};

struct LoadedImage {
  Image image;  // null unless every byte arrived
  LoadFailure failure = LoadFailure::kNone;
  std::unique_ptr<PageGuard, PageGuardEnd> guard;
};

// The `length` bytes of `file`, from offset 0, mapped or read. The image
// exists only when every one of them is there, so that a short read can
// never be written back with zeros in place of the file's tail.
LoadedImage loadImage(std::FILE* file, std::uint32_t length);

// The file mapped as an image; no image and no failure where it cannot be
// mapped, and is then read. One implementation per platform.
LoadedImage mapImage(std::FILE* file, std::uint32_t length);

// Ends the guard of `loaded`, and returns whether the image held the file's
// bytes all along: always for a read image; for a mapped one when no page
// went missing and the file still has `length` bytes.
bool keptWhole(LoadedImage& loaded, std::FILE* file, std::uint32_t length);

}  // namespace langswap
