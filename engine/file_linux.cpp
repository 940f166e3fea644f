#include "engine/file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "engine/chunks.hpp"
#include "engine/holes.hpp"
#include "engine/retry.hpp"

namespace langswap {

// A stream that is closed here has written nothing: closeFile closes the one
// that has, and checks it.
void FileClose::operator()(std::FILE* file) const noexcept { static_cast<void>(std::fclose(file)); }

// A descriptor that goes here has written nothing the run relies on, or its
// bytes were synced: closing it cannot lose one.
Descriptor::~Descriptor() {
  if (fd_ >= 0) static_cast<void>(close(fd_));
}

OpenedFile openFile(const char* path) {
  File file(std::fopen(path, "rb+"));
  if (file) return {std::move(file)};
  return {nullptr, openFailureAfter(static_cast<unsigned long>(errno))};
}

OpenFailure openFailureAfter(unsigned long error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return OpenFailure::kMissing;
    case EISDIR:
      return OpenFailure::kFolder;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenFailure::kDenied;
    case ETXTBSY:
      return OpenFailure::kHeldOpen;
    case EMFILE:
    case ENFILE:
      return OpenFailure::kTooManyOpen;
    default:
      return OpenFailure::kOther;
  }
}

int descriptorOf(std::FILE* file) { return fileno(file); }

Locking lockFile(int fd, std::chrono::milliseconds wait) {
  // An open file description's lock: the lock that programs using fcntl
  // respect, owned by the file as this run opened it, so that a `flock` held
  // by the shell that started the run does not stand in its way, and the
  // spare descriptor of the write keeps it. Linux before 3.15 has only the
  // process's lock.
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file, however long
  int command = F_OFD_SETLK;
  const auto setLock = [&] {
    int result = 0;
    do {
      result = fcntl(fd, command, &whole);
    } while (result != 0 && errno == EINTR);
    return result;
  };
  Locking locking = Locking::kInUse;
  retryFor(wait, [&] {
    int result = setLock();
    if (result != 0 && errno == EINVAL && command == F_OFD_SETLK) {
      command = F_SETLK;
      result = setLock();
    }
    locking = result == 0 ? Locking::kLocked : lockingAfter(static_cast<unsigned long>(errno));
    return locking != Locking::kInUse;
  });
  return locking;
}

Locking lockingAfter(unsigned long error) {
  switch (error) {
    case EACCES:
    case EAGAIN:
      return Locking::kInUse;
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP:
    case ENOSYS:
      return Locking::kCannotLock;
    default:
      return Locking::kFailed;
  }
}

std::optional<FileStamp> stampOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > off_t{UINT32_MAX}) {
    return std::nullopt;
  }
  const auto nanoseconds = [](const timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
  };
  return FileStamp{static_cast<std::uint32_t>(info.st_size), nanoseconds(info.st_mtim),
                   nanoseconds(info.st_ctim)};
}

Descriptor spareOf(int fd) { return Descriptor(dup(fd)); }

namespace {

// Backs the holes under the spans with disk space, so that a full disk
// refuses the run before its first write. A failure gives back what was
// reserved, and the times that fallocate moves even when it reserves nothing.
bool reserveHoles(int fd, std::span<const Span> spans) {
  struct stat before {};
  // A descriptor that fstat cannot read is one that the writes find out.
  if (fstat(fd, &before) != 0) return true;
  // Where the file system cannot tell, the whole file is data.
  const auto nextHole = [fd, &before](std::uint64_t at) -> std::optional<Extent> {
    const off_t start = lseek(fd, static_cast<off_t>(at), SEEK_HOLE);
    if (start < 0) return std::nullopt;
    const off_t end = lseek(fd, start, SEEK_DATA);
    // No data after it: the hole runs to the end.
    return Extent{static_cast<std::uint64_t>(start),
                  static_cast<std::uint64_t>(end < 0 ? before.st_size : end)};
  };
  // More holes than this under the spans of one run take a file full of
  // copies of a flag made of zeros: past it, the writes find out, and undo.
  std::array<SpanHole, 16> holes;
  const std::optional<std::size_t> found = findSpanHoles(spans, nextHole, holes);
  if (!found) return true;
  for (std::size_t i = 0; i < *found; ++i) {
    const auto start = static_cast<off_t>(holes[i].start);
    if (fallocate(fd, 0, start, static_cast<off_t>(holes[i].reserved) - start) == 0) continue;
    // A file system that cannot reserve space has nothing to reserve here.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV || errno == EINVAL) return true;
    // The one that failed may have reserved part of its hole. Punching a
    // hole back fails only where reserving would have, and the times are set
    // on a descriptor that has just written them: neither can be done
    // otherwise, and the run is refused in any case.
    for (std::size_t j = 0; j <= i; ++j) {
      static_cast<void>(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                  static_cast<off_t>(holes[j].start),
                                  static_cast<off_t>(holes[j].end - holes[j].start)));
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    static_cast<void>(futimens(fd, times));
    return false;
  }
  return true;
}

}  // namespace

bool reserveFile(int fd, std::span<const Span> spans) {
  if (spans.empty()) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < spans.back().end()) {
    return false;
  }
  return reserveHoles(fd, spans);
}

namespace {

// Moves `size` bytes at `offset` with `transfer`, pread or pwrite, and tries
// again a call that a signal interrupted before it moved a byte. Returns how
// many moved.
template <typename Byte, typename Transfer>
std::uint32_t transferAt(int fd, std::uint64_t offset, Byte* bytes, std::uint32_t size,
                         Transfer transfer) {
  return transferInChunks(size, [&](std::uint32_t done, std::uint32_t chunk) {
    ssize_t moved = 0;
    do {
      moved = transfer(fd, bytes + done, chunk, static_cast<off_t>(offset + done));
    } while (moved < 0 && errno == EINTR);
    return moved > 0 ? static_cast<std::uint32_t>(moved) : 0u;
  });
}

}  // namespace

bool readAt(int fd, std::uint64_t offset, std::uint8_t* bytes, std::uint32_t size) {
  return size == transferAt(fd, offset, bytes, size, pread);
}

std::uint32_t writeAt(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::uint32_t size) {
  return transferAt(fd, offset, bytes, size, pwrite);
}

bool syncFile(int fd) { return fsync(fd) == 0; }

bool closeFile(File file) { return std::fclose(file.release()) == 0; }

}  // namespace langswap
