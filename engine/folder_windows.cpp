#include "engine/folder.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "engine/paths.hpp"

namespace langswap {

const std::basic_string_view<wchar_t> kSeparators = L"\\/";

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A descriptor of the C runtime that owns `handle`, or invalid (and the
// handle closed) when none can be had.
Descriptor descriptorFor(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return Descriptor();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  // A handle that no descriptor took has served nothing yet.
  if (fd < 0) static_cast<void>(CloseHandle(handle));
  return Descriptor(fd);
}

}  // namespace

namespace {

// The final path of the file or folder open as `handle`, or empty.
Path finalPathOf(HANDLE handle) {
  const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (size == 0) return {};
  std::wstring real(size, L'\0');
  real.resize(GetFinalPathNameByHandleW(handle, real.data(), size, FILE_NAME_NORMALIZED));
  return real;
}

}  // namespace

Path realPathOf(const wchar_t* path, int fd) {
  const Path real = finalPathOf(handleOf(fd));
  return real.empty() ? openablePath(path) : real;
}

Path realPathOf(const wchar_t* path) {
  const std::wstring openable = openablePath(path);
  if (openable.empty()) return path;
  // Its attributes alone, which no other program's sharing refuses; a folder
  // too.
  const HANDLE handle = CreateFileW(openable.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return openable;
  const Path real = finalPathOf(handle);
  static_cast<void>(CloseHandle(handle));  // it read attributes alone
  return real.empty() ? openable : real;
}

bool isFolder(const wchar_t* path) {
  const std::wstring openable = openablePath(path);
  const DWORD attributes = GetFileAttributesW(openable.empty() ? path : openable.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::vector<Entry>> entriesIn(const wchar_t* folder) {
  const std::wstring openable = openablePath(folder);
  if (openable.empty()) return std::nullopt;
  // The long-path form lists a folder of any length.
  const std::wstring pattern = longPathForm(openable + (openable.ends_with(L'\\') ? L"*" : L"\\*"));
  WIN32_FIND_DATAW found{};
  const HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                          nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<Entry>{};
    return std::nullopt;
  }
  std::vector<Entry> entries;
  do {
    const std::wstring_view name = found.cFileName;
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      entries.push_back({Path(name), false});
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && name != L"." && name != L"..") {
      // A junction or a link to a folder is not walked into.
      entries.push_back({Path(name), true});
    }
  } while (FindNextFileW(listing, &found));
  static_cast<void>(FindClose(listing));  // it was only read
  return entries;
}

Descriptor openToRead(const wchar_t* path) {
  const std::wstring openable = openablePath(path);
  if (openable.empty()) return Descriptor();
  return descriptorFor(CreateFileW(openable.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<FileIdentity> identityOf(int fd) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handleOf(fd), &info)) return std::nullopt;
  const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return FileIdentity{std::to_string(info.dwVolumeSerialNumber) + "-" + std::to_string(index),
                      static_cast<std::uint32_t>(info.nNumberOfLinks)};
}

// Windows has no owners to compare as POSIX has: a journal is trusted when it
// is a regular file, not a link or other reparse point, with a single name.
// Shared for deletion, so that the run can remove it while it is open.
FoundName findJournal(const wchar_t* path, int) {
  const HANDLE handle =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_FILENAME_EXCED_RANGE:
        return {};
      case ERROR_TOO_MANY_OPEN_FILES:
        return Found::kTooManyOpen;
      default:
        return Found::kUnreadable;
    }
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  Descriptor journal = descriptorFor(handle);
  if (!journal) return Found::kTooManyOpen;
  if (!known) return Found::kUnreadable;
  if ((info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return Found::kNoFile;
  }
  if (info.nNumberOfLinks != 1) return Found::kLinked;
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  FoundName found(Found::kRegularFile);
  found.fd = std::move(journal);
  found.size = size;
  return found;
}

Descriptor createNew(const wchar_t* path) {
  // CREATE_NEW fails on any name that exists, a link included.
  return descriptorFor(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr));
}

Descriptor openOrCreate(const wchar_t* path) {
  return descriptorFor(CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool replaceName(const wchar_t* from, const wchar_t* to) {
  return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// NTFS logs a new name in its own journal, which FlushFileBuffers on the
// folder writes out where Windows allows a folder to be opened for it; FAT
// and exFAT (memory cards, USB sticks) promise nothing of the kind.
bool syncFolder(const wchar_t* folder) {
  const HANDLE handle = CreateFileW(folder, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool synced = FlushFileBuffers(handle) != 0;
  static_cast<void>(CloseHandle(handle));  // nothing was written through it
  return synced;
}

bool deleteName(const wchar_t* path) { return DeleteFileW(path) != 0; }

Path userFolder(UserFolder, std::string_view sub, bool make) {
  // Local, not roaming: what it keeps is of this machine's files.
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || *local == L'\0') return {};
  Path folder = Path(local) + L"\\langswap\\";
  for (const char c : sub) folder += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  if (make) {
    // Each missing folder on the way: LOCALAPPDATA is the user's alone. The
    // folder it is made in is synced as syncFolder syncs a new name (NTFS;
    // FAT and exFAT promise nothing), so that a power cut does not take it
    // away with the synced files in it.
    for (std::size_t end = folder.find(L'\\', std::wstring_view(local).size() + 1);;
         end = folder.find(L'\\', end + 1)) {
      const Path part = folder.substr(0, end);
      if (CreateDirectoryW(longPathForm(part).c_str(), nullptr)) {
        static_cast<void>(syncFolder(longPathForm(folderPartOf(part)).c_str()));
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
      }
      if (end == Path::npos) break;
    }
  }
  return folder;
}

}  // namespace langswap
