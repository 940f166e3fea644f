#include "app/file.hpp"

#include <io.h>
#include <windows.h>

#include <string>

#include "app/chunks.hpp"
#include "app/paths.hpp"
#include "app/retry.hpp"

namespace langswap {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

// Windows frees a closed file's locks only "depending on available system
// resources": free ours at once, so that a waiting run goes on. A run that
// has written closes its stream with closeFile and frees the lock after its
// last write; a stream closed here has written nothing.
void FileClose::operator()(std::FILE* file) const noexcept {
  unlockFile(_fileno(file));
  std::fclose(file);
}

void unlockFile(int fd) {
  OVERLAPPED whole{};
  UnlockFileEx(handleOf(fd), 0, MAXDWORD, MAXDWORD, &whole);
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) _close(fd_);
}

std::wstring openablePath(const wchar_t* typed) {
  const std::wstring_view path = typed;
  if (path.starts_with(LR"(\\?\)")) return std::wstring(path);
  const DWORD size = GetFullPathNameW(typed, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(typed, size, full.data(), nullptr));
  return longPathForm(full);
}

File openFile(const wchar_t* path) {
  const std::wstring openable = openablePath(path);
  return File(openable.empty() ? nullptr : _wfopen(openable.c_str(), L"rb+"));
}

Locking lockFile(std::FILE* file) {
  const HANDLE handle = handleOf(_fileno(file));
  Locking locking = Locking::kInUse;
  retryFor(kLockWait, [&] {
    OVERLAPPED whole{};
    locking = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         MAXDWORD, MAXDWORD, &whole)
                  ? Locking::kGoOn
                  : lockingAfter(GetLastError());
    return locking != Locking::kInUse;
  });
  return locking;
}

Locking lockingAfter(unsigned long error) {
  switch (error) {
    case ERROR_LOCK_VIOLATION:
      return Locking::kInUse;
    case ERROR_NOT_SUPPORTED:     // a redirector or file system without byte-range locks
    case ERROR_INVALID_FUNCTION:  // the same, from an older driver
      return Locking::kGoOn;
    default:
      return Locking::kFailed;
  }
}

std::optional<std::uint32_t> measureFile(std::FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return std::nullopt;
  const std::int64_t end = _ftelli64(file);
  if (end < 0 || end > std::int64_t{UINT32_MAX}) return std::nullopt;
  if (_fseeki64(file, 0, SEEK_SET) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(end);
}

int descriptorOf(std::FILE* file) { return _fileno(file); }

Descriptor duplicateDescriptor(int fd) { return Descriptor(_dup(fd)); }

// Windows has no file-size limit, and NTFS files with holes are rare: nothing
// is reserved, and a write that finds no room is undone.
bool reserveFile(int, const Plan&) { return true; }

namespace {

// Moves `size` bytes at `offset` with `transfer`, ReadFile or WriteFile.
// Returns how many moved.
template <typename Byte, typename Transfer>
std::uint32_t transferAt(int fd, std::uint32_t offset, Byte* bytes, std::uint32_t size,
                         Transfer transfer) {
  return transferInChunks(size, [&](std::uint32_t done, std::uint32_t chunk) {
    OVERLAPPED at{};
    at.Offset = offset + done;
    DWORD moved = 0;
    const bool ok = transfer(handleOf(fd), bytes + done, chunk, &moved, &at);
    return ok ? static_cast<std::uint32_t>(moved) : 0u;
  });
}

}  // namespace

bool readAt(int fd, std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
  return size == transferAt(fd, offset, bytes, size, ReadFile);
}

std::uint32_t writeAt(int fd, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size) {
  return transferAt(fd, offset, bytes, size, WriteFile);
}

bool syncFile(int fd) { return _commit(fd) == 0; }

bool closeFile(File file) { return std::fclose(file.release()) == 0; }

}  // namespace langswap
