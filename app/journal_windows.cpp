#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "app/journal_file.hpp"
#include "app/paths.hpp"

namespace langswap {

JournalPath journalPlaceOf(const wchar_t* path) {
  const std::wstring openable = openablePath(path);
  if (openable.empty()) return {};
  return journalPathOf(openable);
}

namespace {

// A descriptor of the C runtime that owns `handle`, or invalid (and the
// handle closed) when none can be had.
Descriptor descriptorFor(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return Descriptor(-1);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return Descriptor(fd);
}

}  // namespace

// Windows has no owners to compare as POSIX has: a journal is trusted when it
// is a regular file, not a link or other reparse point, with a single name.
// Shared for deletion, so that putRight can remove it while it is open.
FoundJournal openJournal(const wchar_t* path, int) {
  const HANDLE handle =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {Found::kUnreadable, Descriptor(-1), 0};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  Descriptor journal = descriptorFor(handle);
  if (!known || !journal) return {Found::kUnreadable, Descriptor(-1), 0};
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                FILE_ATTRIBUTE_DEVICE)) != 0 ||
      info.nNumberOfLinks != 1) {
    return {Found::kUntrusted, Descriptor(-1), 0};
  }
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return {Found::kFound, std::move(journal), size};
}

Descriptor createJournal(const wchar_t* path) {
  // CREATE_NEW fails on any name that exists, a link included.
  return descriptorFor(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr));
}

// NTFS logs a new name in its own journal, which FlushFileBuffers on the
// folder writes out where Windows allows a folder to be opened for it; FAT
// and exFAT (memory cards, USB sticks) promise nothing of the kind.
bool syncFolder(const wchar_t* folder) {
  const HANDLE handle =
      CreateFileW(folder, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                  FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool synced = FlushFileBuffers(handle) != 0;
  CloseHandle(handle);
  return synced;
}

bool deleteJournal(const wchar_t* path) { return DeleteFileW(path) != 0; }

std::optional<std::uint32_t> lengthOf(int fd) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &size) || size.QuadPart < 0 ||
      size.QuadPart > std::int64_t{UINT32_MAX}) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(size.QuadPart);
}

}  // namespace langswap
