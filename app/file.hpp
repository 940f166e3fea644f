// The text file, open for update, and the few operations the tool does on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace langswap {

struct FileClose {
  void operator()(std::FILE* file) const noexcept;
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Opens an existing file for reading and writing in binary mode, creating and
// truncating nothing. Returns null when it cannot be opened.
File openFile(const char* path);

// Waits for an exclusive lock on the whole file, held until it is closed, so
// that runs on the same file take turns. Where the file system cannot lock,
// the run goes on without it. The lock is advisory on POSIX systems.
void lockFile(std::FILE* file);

// Returns the file's length and leaves the position at offset 0. Returns
// nothing when the length cannot be taken (as on a pipe) or is 4 GiB or more.
std::optional<std::uint32_t> measureFile(std::FILE* file);

// Makes sure, as far as the system can tell before any byte is written, that
// writing `length` bytes over the file from offset 0 cannot fail half-way:
// the file-size limit admits them, and the file's holes are backed by disk
// space where the file system can reserve it. Returns false when not.
bool reserveFile(std::FILE* file, std::uint32_t length);

// Writes `length` bytes over the file from offset 0, flushes them and waits
// until they are on storage. Returns false when any of it failed.
bool writeFile(std::FILE* file, const std::uint8_t* bytes, std::uint32_t length);

// Closes the file. Returns false when closing reports an error, which may mean
// that written bytes did not reach it.
bool closeFile(File file);

}  // namespace langswap
