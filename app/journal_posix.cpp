#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/journal_file.hpp"

namespace langswap {

JournalPath journalPlaceOf(const char* path) { return journalPathOf(path); }

FoundJournal openJournal(const char* path, int fileFd) {
  // Non-blocking: a FIFO planted at the name must not hold the run up.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A symbolic link at the name (ELOOP), or none at all, or a name too
    // long for the system, which cannot be a journal either.
    if (errno == ENOENT || errno == ELOOP || errno == ENAMETOOLONG || errno == ENOTDIR) return {};
    return {Found::kUnreadable, Descriptor(-1), 0};
  }
  Descriptor journal(fd);
  struct stat info {};
  struct stat file {};
  if (fstat(fd, &info) != 0 || fstat(fileFd, &file) != 0) return {Found::kUnreadable, Descriptor(-1), 0};
  // Another user's file at the name could make the run write their bytes
  // into a file that they cannot write themselves.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      (info.st_uid != geteuid() && info.st_uid != file.st_uid)) {
    return {Found::kUntrusted, Descriptor(-1), 0};
  }
  return {Found::kFound, std::move(journal), static_cast<std::uint64_t>(info.st_size)};
}

Descriptor createJournal(const char* path) {
  return Descriptor(open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool syncFolder(const char* folder) {
  const Descriptor fd(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && fsync(fd.get()) == 0;
}

bool deleteJournal(const char* path) { return unlink(path) == 0; }

std::optional<std::uint32_t> lengthOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < 0 || info.st_size > off_t{UINT32_MAX}) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(info.st_size);
}

}  // namespace langswap
