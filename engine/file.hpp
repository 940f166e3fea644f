// The text file and the few operations a run does on it and on its
// journals: opened as a stream for update, locked, then read and written at
// offsets through its descriptor. One implementation per platform:
// file_linux.cpp and file_windows.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "engine/engine.hpp"
#include "engine/path.hpp"

namespace langswap {

struct FileClose {
  void operator()(std::FILE* file) const noexcept;
};
using File = std::unique_ptr<std::FILE, FileClose>;

// A descriptor of the C runtime of its own, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Bytes [offset, offset + size) of a file.
struct Span {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint64_t end() const { return std::uint64_t{offset} + size; }
  bool operator==(const Span&) const = default;
};

struct OpenedFile {
  File file;
  OpenFailure failure = OpenFailure::kNone;  // why not, when `file` is null
};

// Opens an existing file for reading and writing in binary mode, creating and
// truncating nothing.
OpenedFile openFile(const PathChar* path);

// Why an open that failed with `error` (errno; on Windows the system's error
// code) failed: kMissing (ENOENT, ENOTDIR; ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME), kFolder (EISDIR), kDenied
// (EACCES, EPERM, EROFS; ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT), kHeldOpen
// (ETXTBSY; ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION), kTooManyOpen
// (EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES), else kOther. On
// Windows a folder is denied too: openFile tells it apart.
OpenFailure openFailureAfter(unsigned long error);

int descriptorOf(std::FILE* file);

enum class Locking {
  kLocked,
  kCannotLock,  // the file system cannot lock at all
  kInUse,       // another program held a lock on the file all the wait
  kFailed,      // the system could not say whether the file is locked
};

// Takes an exclusive lock on the whole file open as `fd`, held until the
// last descriptor of it is closed, so that runs on the same file take turns,
// waiting at most `wait` for it. The lock is advisory on POSIX systems.
Locking lockFile(int fd, std::chrono::milliseconds wait);

// What a lock that failed with `error` (errno; on Windows GetLastError's)
// means: kInUse where another holds it (EACCES, EAGAIN; ERROR_LOCK_VIOLATION),
// kCannotLock where the file system cannot lock (ENOLCK, EINVAL, EOPNOTSUPP,
// ENOSYS; ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION), and kFailed for any
// other error (ENOMEM, EIO, a network share gone, ...).
Locking lockingAfter(unsigned long error);

// What tells one state of a file from another: its length, and the times
// at which the system last saw its bytes and its attributes change (a
// write, a cut, a length given back). Each in the system's own units.
struct FileStamp {
  std::uint32_t length = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file open as `fd`; nothing where it is not a regular
// file (a pipe, a device), is 4 GiB long or longer, or the system cannot say.
std::optional<FileStamp> stampOf(int fd);

// A second descriptor of the same open file, for the undo once the first is
// closed, which keeps the lock until it goes; invalid when none can be had.
Descriptor spareOf(int fd);

// Makes sure, as far as the system can tell before any byte is written, that
// writing `spans` cannot fail for want of room: the file-size limit admits
// every byte, and where a span lies over a hole in the file the disk space is
// reserved. Returns false, with the file's blocks and times as they were,
// when not.
bool reserveFile(int fd, std::span<const Span> spans);

// Reads `size` bytes at `offset`; false when not all of them arrived.
bool readAt(int fd, std::uint64_t offset, std::uint8_t* bytes, std::uint32_t size);

// Reads a few spans of the file open as `fd` at scattered offsets, before a
// sequential pass through `fd`, so that those reads leave the pass's
// read-ahead whole: a span that is not in the page cache is read around it
// where the file system allows it (on Linux with O_DIRECT, set on `fd` for
// that read alone), one that is, from it. Its bytes are those that readAt
// gives: where the system refuses the direct read (the file system, the
// alignment) or one fails, it reads as readAt does from then on.
class ScatteredReader {
 public:
  explicit ScatteredReader(int fd);

  // Reads `size` bytes at `offset`; false when not all of them arrived, or
  // when `fd` could not be given back its status flags after a direct read.
  bool read(std::uint64_t offset, std::uint8_t* bytes, std::uint32_t size);
  // Whether a span not in the cache is still read around it: no direct
  // read has been refused or has failed.
  bool direct() const { return direct_; }

 private:
  // Takes what a direct read needs; false where one cannot be made.
  bool prepare();

  int fd_;
  int flags_ = 0;            // the descriptor's status flags
  std::uint32_t align_ = 0;  // of offsets, lengths and the buffer, for a direct read
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* buffer_ = nullptr;  // 2 * align_ bytes within storage_, aligned
  bool direct_ = true;
};

// Writes `size` bytes at `offset`. Returns how many reached the file: fewer
// when a write failed.
std::uint32_t writeAt(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::uint32_t size);

// Waits until what was written through `fd` is on storage.
bool syncFile(int fd);

// Closes the file's stream. Returns false when closing reports an error,
// which may mean that written bytes did not reach it. The lock stays while a
// second descriptor is open (but for the process's lock that Linux before
// 3.15 falls back to, which goes with the first close).
bool closeFile(File file);

}  // namespace langswap
