#include "app/file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "app/chunks.hpp"
#include "app/holes.hpp"
#include "app/retry.hpp"

namespace langswap {

void FileClose::operator()(std::FILE* file) const noexcept { std::fclose(file); }

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

File openFile(const char* path) { return File(std::fopen(path, "rb+")); }

Locking lockFile(std::FILE* file) {
  // An open file description's lock, where the system has them: the lock
  // that programs using fcntl respect, owned by the file as this run opened
  // it, so that a `flock` held by the shell that started the run does not
  // stand in its way, and the spare descriptor of the write keeps it.
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file, however long
#if defined(F_OFD_SETLK)
  int command = F_OFD_SETLK;
#else
  int command = F_SETLK;
#endif
  const int fd = fileno(file);
  const auto setLock = [&] {
    int result = 0;
    do {
      result = fcntl(fd, command, &whole);
    } while (result != 0 && errno == EINTR);
    return result;
  };
  Locking locking = Locking::kInUse;
  retryFor(kLockWait, [&] {
    int result = setLock();
#if defined(F_OFD_SETLK)
    if (result != 0 && errno == EINVAL && command == F_OFD_SETLK) {  // Linux before 3.15
      command = F_SETLK;
      result = setLock();
    }
#endif
    locking = result == 0 ? Locking::kGoOn : lockingAfter(static_cast<unsigned long>(errno));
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
      return Locking::kGoOn;
    default:
      return Locking::kFailed;
  }
}

std::optional<std::uint32_t> measureFile(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
  const off_t end = ftello(file);
  if (end < 0 || end > off_t{UINT32_MAX}) return std::nullopt;
  if (fseeko(file, 0, SEEK_SET) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(end);
}

int descriptorOf(std::FILE* file) { return fileno(file); }

Descriptor duplicateDescriptor(int fd) { return Descriptor(dup(fd)); }

namespace {

#if defined(__linux__)

// Backs the holes under the plan's spans with disk space, so that a full disk
// refuses the run before its first write. A failure gives back what was
// reserved, and the times that fallocate moves even when it reserves nothing.
bool reserveHoles(int fd, const Plan& plan) {
  struct stat before {};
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
  const std::optional<std::size_t> found = findSpanHoles(plan, nextHole, holes);
  if (!found) return true;
  for (std::size_t i = 0; i < *found; ++i) {
    const auto start = static_cast<off_t>(holes[i].start);
    if (fallocate(fd, 0, start, static_cast<off_t>(holes[i].reserved) - start) == 0) continue;
    // A file system that cannot reserve space has nothing to reserve here.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV || errno == EINVAL) return true;
    // The one that failed may have reserved part of its hole.
    for (std::size_t j = 0; j <= i; ++j) {
      fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(holes[j].start),
                static_cast<off_t>(holes[j].end - holes[j].start));
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    futimens(fd, times);
    return false;
  }
  return true;
}

#endif

}  // namespace

bool reserveFile([[maybe_unused]] int fd, const Plan& plan) {
  if (plan.count == 0) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < plan.spans[plan.count - 1].end()) {
    return false;
  }
#if defined(__linux__)
  return reserveHoles(fd, plan);
#else
  return true;
#endif
}

namespace {

// Moves `size` bytes at `offset` with `transfer`, pread or pwrite, and tries
// again a call that a signal interrupted before it moved a byte. Returns how
// many moved.
template <typename Byte, typename Transfer>
std::uint32_t transferAt(int fd, std::uint32_t offset, Byte* bytes, std::uint32_t size,
                         Transfer transfer) {
  return transferInChunks(size, [&](std::uint32_t done, std::uint32_t chunk) {
    ssize_t moved = 0;
    do {
      moved = transfer(fd, bytes + done, chunk, offset + done);
    } while (moved < 0 && errno == EINTR);
    return moved > 0 ? static_cast<std::uint32_t>(moved) : 0u;
  });
}

}  // namespace

bool readAt(int fd, std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
  return size == transferAt(fd, offset, bytes, size, pread);
}

std::uint32_t writeAt(int fd, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size) {
  return transferAt(fd, offset, bytes, size, pwrite);
}

bool syncFile(int fd) { return fsync(fd) == 0; }

bool closeFile(File file) { return std::fclose(file.release()) == 0; }

void unlockFile(int) {}  // the open file description's lock goes with its last descriptor

}  // namespace langswap
