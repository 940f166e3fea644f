// The text file, open for update, and the few operations the tool does on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace langswap {

struct FileClose {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Opens an existing file for reading and writing in binary mode, creating and
// truncating nothing. Returns null when it cannot be opened.
File openFile(const char* path);

// Returns the file's length and leaves the position at offset 0. Returns
// nothing when the length cannot be taken (as on a pipe) or is 4 GiB or more.
std::optional<std::uint32_t> measureFile(std::FILE* file);

// Writes `length` bytes over the file from offset 0 and flushes them. Returns
// false when the stream reports that any of it failed.
bool writeFile(std::FILE* file, const std::uint8_t* bytes, std::uint32_t length);

// Closes the file. Returns false when closing reports an error, which may mean
// that written bytes did not reach it.
bool closeFile(File file);

}  // namespace langswap
