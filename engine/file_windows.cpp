#include "engine/file.hpp"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "engine/chunks.hpp"
#include "engine/paths.hpp"
#include "engine/retry.hpp"

namespace langswap {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Windows frees a closed file's locks only "depending on available system
// resources": a descriptor or stream that may hold the run's lock frees it
// at once, so that a waiting run goes on. One that holds none fails the call
// and loses nothing.
void unlock(int fd) {
  OVERLAPPED whole{};
  static_cast<void>(UnlockFileEx(handleOf(fd), 0, MAXDWORD, MAXDWORD, &whole));
}

}  // namespace

// A stream that is closed here has written nothing: closeFile closes the one
// that has, and checks it, and the spare descriptor frees the lock after the
// last write.
void FileClose::operator()(std::FILE* file) const noexcept {
  unlock(_fileno(file));
  static_cast<void>(std::fclose(file));
}

// A descriptor that goes here has written nothing the run relies on, or its
// bytes were synced: closing it cannot lose one.
Descriptor::~Descriptor() {
  if (fd_ < 0) return;
  unlock(fd_);
  static_cast<void>(_close(fd_));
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

OpenedFile openFile(const wchar_t* path) {
  const std::wstring openable = openablePath(path);
  if (openable.empty()) return {nullptr, OpenFailure::kOther};
  File file(_wfopen(openable.c_str(), L"rb+"));
  if (file) return {std::move(file)};
  const OpenFailure failure = openFailureAfter(_doserrno);
  if (failure == OpenFailure::kDenied) {
    const DWORD attributes = GetFileAttributesW(openable.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {nullptr, OpenFailure::kFolder};
    }
  }
  return {nullptr, failure};
}

OpenFailure openFailureAfter(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return OpenFailure::kMissing;
    case ERROR_SHARING_VIOLATION:  // open without sharing writes: as a game holds its files
    case ERROR_LOCK_VIOLATION:
      return OpenFailure::kHeldOpen;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return OpenFailure::kDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return OpenFailure::kTooManyOpen;
    default:
      return OpenFailure::kOther;
  }
}

int descriptorOf(std::FILE* file) { return _fileno(file); }

Locking lockFile(int fd, std::chrono::milliseconds wait) {
  const HANDLE handle = handleOf(fd);
  Locking locking = Locking::kInUse;
  retryFor(wait, [&] {
    OVERLAPPED whole{};
    locking = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         MAXDWORD, MAXDWORD, &whole)
                  ? Locking::kLocked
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
      return Locking::kCannotLock;
    default:
      return Locking::kFailed;
  }
}

std::optional<FileStamp> stampOf(int fd) {
  const HANDLE handle = handleOf(fd);
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      standard.Directory || standard.EndOfFile.QuadPart < 0 ||
      standard.EndOfFile.QuadPart > std::int64_t{UINT32_MAX}) {
    return std::nullopt;
  }
  return FileStamp{static_cast<std::uint32_t>(standard.EndOfFile.QuadPart),
                   basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart};
}

Descriptor spareOf(int fd) { return Descriptor(_dup(fd)); }

// Windows has no file-size limit, and NTFS files with holes are rare: nothing
// is reserved, and a write that finds no room is undone.
bool reserveFile(int, std::span<const Span>) { return true; }

namespace {

// Moves `size` bytes at `offset` with `transfer`, ReadFile or WriteFile.
// Returns how many moved.
template <typename Byte, typename Transfer>
std::uint32_t transferAt(int fd, std::uint64_t offset, Byte* bytes, std::uint32_t size,
                         Transfer transfer) {
  return transferInChunks(size, [&](std::uint32_t done, std::uint32_t chunk) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD moved = 0;
    const bool ok = transfer(handleOf(fd), bytes + done, chunk, &moved, &at);
    return ok ? static_cast<std::uint32_t>(moved) : 0u;
  });
}

}  // namespace

bool readAt(int fd, std::uint64_t offset, std::uint8_t* bytes, std::uint32_t size) {
  return size == transferAt(fd, offset, bytes, size, ReadFile);
}

// Windows reads the heads through its cache, as it always has.
ScatteredReader::ScatteredReader(int fd) : fd_(fd) {}
bool ScatteredReader::read(std::uint64_t offset, std::uint8_t* bytes, std::uint32_t size) {
  return readAt(fd_, offset, bytes, size);
}

std::uint32_t writeAt(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::uint32_t size) {
  return transferAt(fd, offset, bytes, size, WriteFile);
}

bool syncFile(int fd) { return _commit(fd) == 0; }

bool closeFile(File file) { return std::fclose(file.release()) == 0; }

}  // namespace langswap
