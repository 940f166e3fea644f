#include "app/file.hpp"

namespace langswap {

namespace {

// 64-bit positions, so that files of 2 GiB or more are measured exactly
// where `long` has 32 bits.
#if defined(_WIN32)
int seekTo(std::FILE* file, std::int64_t offset, int origin) {
  return _fseeki64(file, offset, origin);
}
std::int64_t tellOf(std::FILE* file) { return _ftelli64(file); }
#else
int seekTo(std::FILE* file, std::int64_t offset, int origin) {
  return fseeko(file, static_cast<off_t>(offset), origin);
}
std::int64_t tellOf(std::FILE* file) { return ftello(file); }
#endif

}  // namespace

File openFile(const char* path) { return File(std::fopen(path, "rb+")); }

std::optional<std::uint32_t> measureFile(std::FILE* file) {
  if (seekTo(file, 0, SEEK_END) != 0) return std::nullopt;
  const std::int64_t end = tellOf(file);
  if (end < 0 || end > std::int64_t{UINT32_MAX}) return std::nullopt;
  if (seekTo(file, 0, SEEK_SET) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(end);
}

bool writeFile(std::FILE* file, const std::uint8_t* bytes, std::uint32_t length) {
  // The seek also turns the update stream from reading to writing.
  if (seekTo(file, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(bytes, 1, length, file) != length) return false;
  return std::fflush(file) == 0;
}

bool closeFile(File file) { return std::fclose(file.release()) == 0; }

}  // namespace langswap
