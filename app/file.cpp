#include "app/file.hpp"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace langswap {

namespace {

// 64-bit positions, so that files of 2 GiB or more are measured exactly
// where `long` has 32 bits.
#if defined(_WIN32)
int seekTo(std::FILE* file, std::int64_t offset, int origin) {
  return _fseeki64(file, offset, origin);
}
std::int64_t tellOf(std::FILE* file) { return _ftelli64(file); }

HANDLE handleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// Windows frees a closed file's locks only "depending on available system
// resources": free ours at once, so that a waiting run goes on.
void unlockFile(std::FILE* file) {
  OVERLAPPED whole{};
  UnlockFileEx(handleOf(file), 0, MAXDWORD, MAXDWORD, &whole);
}

// The path in UTF-16, as the wide API takes it. main's arguments are in the
// process's code page, which the manifest makes UTF-8 on Windows 10 1903 and
// later. A path of MAX_PATH characters or more is made absolute and given the
// \\?\ prefix, which lifts the limit whatever the C runtime and the system's
// long-path setting are.
std::wstring widePath(const char* path) {
  const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide.data(), size);
  wide.pop_back();  // the terminator
  if (wide.size() < MAX_PATH || wide.starts_with(LR"(\\?\)")) return wide;
  const DWORD fullSize = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (fullSize == 0) return wide;
  std::wstring full(fullSize, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), fullSize, full.data(), nullptr));
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);  // \\server\share
  return LR"(\\?\)" + full;
}
#else
int seekTo(std::FILE* file, std::int64_t offset, int origin) {
  return fseeko(file, static_cast<off_t>(offset), origin);
}
std::int64_t tellOf(std::FILE* file) { return ftello(file); }

void unlockFile(std::FILE*) {}  // closing frees a flock
#endif

// Frees the lock and closes the stream; false when closing reports an error.
bool closeStream(std::FILE* file) {
  unlockFile(file);
  return std::fclose(file) == 0;
}

}  // namespace

void FileClose::operator()(std::FILE* file) const noexcept { closeStream(file); }

File openFile(const char* path) {
#if defined(_WIN32)
  const std::wstring wide = widePath(path);
  return File(wide.empty() ? nullptr : _wfopen(wide.c_str(), L"rb+"));
#else
  return File(std::fopen(path, "rb+"));
#endif
}

void lockFile(std::FILE* file) {
#if defined(_WIN32)
  OVERLAPPED whole{};
  LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
#else
  flock(fileno(file), LOCK_EX);
#endif
}

std::optional<std::uint32_t> measureFile(std::FILE* file) {
  if (seekTo(file, 0, SEEK_END) != 0) return std::nullopt;
  const std::int64_t end = tellOf(file);
  if (end < 0 || end > std::int64_t{UINT32_MAX}) return std::nullopt;
  if (seekTo(file, 0, SEEK_SET) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(end);
}

bool reserveFile([[maybe_unused]] std::FILE* file, [[maybe_unused]] std::uint32_t length) {
#if !defined(_WIN32)
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < length) {
    return false;
  }
#endif
#if defined(__linux__)
  // The file keeps its length and its bytes; only its holes get blocks. A
  // file system that cannot reserve space has nothing to reserve here.
  if (length != 0 && fallocate(fileno(file), 0, 0, static_cast<off_t>(length)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != ENODEV && errno != EINVAL) {
    return false;
  }
#endif
  return true;
}

bool writeFile(std::FILE* file, const std::uint8_t* bytes, std::uint32_t length) {
  // The seek also turns the update stream from reading to writing.
  if (seekTo(file, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(bytes, 1, length, file) != length) return false;
  if (std::fflush(file) != 0) return false;
  // A flushed stream is only in the system's cache: a full disk or a failing
  // device shows up when the cache is written out, and must be reported.
#if defined(_WIN32)
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

bool closeFile(File file) { return closeStream(file.release()); }

}  // namespace langswap
