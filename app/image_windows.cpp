#include "app/image.hpp"

#include <cstdlib>

namespace langswap {

// Windows keeps the plain read. A copy-on-write view (CreateFileMapping and
// MapViewOfFile with FILE_MAP_COPY) would spare the copy as the mapping does
// on POSIX systems, but a page of a view that cannot be read (a share that
// went away, a failing device) raises an exception that the run would need
// a handler of its own to survive, and the only Windows the project runs,
// Wine, says nothing of what a view would save on Windows.
struct PageGuard {};

void PageGuardEnd::operator()(PageGuard* guard) const noexcept { delete guard; }

void ImageRelease::operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }

LoadedImage mapImage(std::FILE*, std::uint32_t) { return {}; }

bool keptWhole(LoadedImage&, std::FILE*, std::uint32_t) { return true; }

}  // namespace langswap
