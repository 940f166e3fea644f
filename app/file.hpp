// The text file and the few operations the tool does on it: opened as a
// stream for update, then read and written at offsets through its
// descriptor: read in pieces, and written at the spans that changed. One
// implementation per platform: file_posix.cpp and file_windows.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "app/arguments.hpp"
#include "app/plan.hpp"

namespace langswap {

struct FileClose {
  void operator()(std::FILE* file) const noexcept;
};
using File = std::unique_ptr<std::FILE, FileClose>;

// A descriptor of the C runtime of its own, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// How long a run waits for another program to let go of the file: long
// enough for a run of ours on the same file to finish, short enough that a
// program that keeps the file locked gets an answer rather than a hang.
inline constexpr std::chrono::seconds kLockWait{10};

// Opens an existing file for reading and writing in binary mode, creating and
// truncating nothing. Returns null when it cannot be opened.
File openFile(const ArgChar* path);

enum class Locking {
  kGoOn,    // locked, or the file system cannot lock at all
  kInUse,   // another program held a lock on the file all the wait
  kFailed,  // the system could not say whether the file is locked
};

// Takes an exclusive lock on the whole file, held until it is closed, so that
// runs on the same file take turns, waiting at most kLockWait for it. Where
// the file system cannot lock, the run goes on without it; any other error is
// kFailed. The lock is advisory on POSIX systems.
Locking lockFile(std::FILE* file);

// What a lock that failed with `error` (errno; on Windows GetLastError's)
// means: kInUse where another holds it (EACCES, EAGAIN; ERROR_LOCK_VIOLATION),
// kGoOn where the file system cannot lock (ENOLCK, EINVAL, EOPNOTSUPP,
// ENOSYS; ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION), and kFailed for any
// other error (ENOMEM, EIO, a network share gone, ...).
Locking lockingAfter(unsigned long error);

// Returns the file's length and leaves the position at offset 0. Returns
// nothing when the length cannot be taken (as on a pipe) or is 4 GiB or more.
std::optional<std::uint32_t> measureFile(std::FILE* file);

// The descriptor of the file's stream, and a second one of its own on the
// same open file, invalid when none can be had.
int descriptorOf(std::FILE* file);
Descriptor duplicateDescriptor(int fd);

// Makes sure, as far as the system can tell before any byte is written, that
// writing the plan's spans cannot fail for want of room: the file-size limit
// admits every byte, and where a span lies over a hole in the file the disk
// space is reserved. Returns false, with the file's blocks and times as they
// were, when not.
bool reserveFile(int fd, const Plan& plan);

// Reads `size` bytes at `offset`; false when not all of them arrived.
bool readAt(int fd, std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size);

// Writes `size` bytes at `offset`. Returns how many reached the file: fewer
// when a write failed.
std::uint32_t writeAt(int fd, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size);

// Waits until what was written through `fd` is on storage.
bool syncFile(int fd);

// Closes the file's stream. Returns false when closing reports an error,
// which may mean that written bytes did not reach it. The lock stays while a
// second descriptor is open (but for the process's lock that Linux before
// 3.15 falls back to, which goes with the first close).
bool closeFile(File file);

// Frees the lock at once, through any descriptor of the file, where closing
// would free it late (Windows); elsewhere closing frees it.
void unlockFile(int fd);

}  // namespace langswap
