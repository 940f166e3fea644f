#include "engine/file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>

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

namespace {

// The alignment of a direct read's offset, length and buffer on the file
// open as `fd`, as the system tells it (Linux 6.1 on); a page where it does
// not say; 0 where the file allows none, or asks more than a head is worth.
std::uint32_t directAlignmentOf(int fd) {
  constexpr std::uint32_t kPage = 4096;
  constexpr std::uint32_t kLargest = std::uint32_t{1} << 16;
  struct statx info {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) != 0 || (info.stx_mask & STATX_DIOALIGN) == 0) {
    return kPage;
  }
  const std::uint32_t align = std::max(info.stx_dio_mem_align, info.stx_dio_offset_align);
  return align == 0 || align > kLargest ? 0 : align;
}

// Whether every page under `size` bytes at `offset` of the file open as
// `fd` is in the page cache, as mincore tells of a mapping of them, which
// reads nothing; false where it cannot tell.
bool cachedAt(int fd, std::uint64_t offset, std::uint32_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || size == 0) return false;
  const std::uint64_t from = offset - offset % static_cast<std::uint64_t>(page);
  const std::uint64_t length = offset + size - from;
  std::array<unsigned char, 4> resident{};
  if (length > resident.size() * static_cast<std::uint64_t>(page)) return false;
  struct Mapping {
    void* at;
    std::size_t length;
    ~Mapping() {
      if (at != MAP_FAILED) static_cast<void>(munmap(at, length));
    }
  } const mapping{mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd,
                       static_cast<off_t>(from)),
                  static_cast<std::size_t>(length)};
  if (mapping.at == MAP_FAILED || mincore(mapping.at, mapping.length, resident.data()) != 0) return false;
  const auto pages = static_cast<std::size_t>((length + static_cast<std::uint64_t>(page) - 1) /
                                              static_cast<std::uint64_t>(page));
  return std::all_of(resident.begin(), resident.begin() + static_cast<std::ptrdiff_t>(pages),
                     [](unsigned char bits) { return (bits & 1) != 0; });
}

}  // namespace

// O_DIRECT is set on the descriptor itself, for each direct read alone: no
// second descriptor, whose close would give up the process's lock that
// Linux before 3.15 takes. What a direct read needs is had at the first,
// so that a file in the cache costs no call more.
ScatteredReader::ScatteredReader(int fd) : fd_(fd) {}

bool ScatteredReader::prepare() {
  align_ = directAlignmentOf(fd_);
  flags_ = fcntl(fd_, F_GETFL);
  if (align_ == 0 || flags_ < 0) return false;
  storage_.reset(new (std::nothrow) std::uint8_t[std::size_t{3} * align_]);
  if (!storage_) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(storage_.get());
  buffer_ = storage_.get() + (align_ - at % align_) % align_;
  return true;
}

bool ScatteredReader::read(std::uint64_t offset, std::uint8_t* bytes, std::uint32_t size) {
  // A span already in the cache is read from it: the disk costs more than a
  // read that breaks no read-ahead.
  if (direct_ && !cachedAt(fd_, offset, size)) {
    if (buffer_ == nullptr) direct_ = prepare();
    // Whole aligned blocks around the span, as many as the buffer holds; a
    // read cut short by the file's end need only reach the span's.
    const std::uint64_t from = direct_ ? offset - offset % align_ : 0;
    const std::uint64_t to = direct_ ? offset + size + (align_ - (offset + size) % align_) % align_ : 0;
    if (direct_ && to - from <= std::uint64_t{2} * align_) {
      if (fcntl(fd_, F_SETFL, flags_ | O_DIRECT) == 0) {
        ssize_t moved = 0;
        do {
          moved = pread(fd_, buffer_, static_cast<std::size_t>(to - from), static_cast<off_t>(from));
        } while (moved < 0 && errno == EINTR);
        if (fcntl(fd_, F_SETFL, flags_) != 0) return false;
        if (moved >= 0 && static_cast<std::uint64_t>(moved) >= offset + size - from) {
          std::copy_n(buffer_ + (offset - from), size, bytes);
          return true;
        }
      }
      // Refused (EINVAL), or failed: the plain read tells, from here on.
      direct_ = false;
    }
  }
  return readAt(fd_, offset, bytes, size);
}

std::uint32_t writeAt(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::uint32_t size) {
  return transferAt(fd, offset, bytes, size, pwrite);
}

bool syncFile(int fd) { return fsync(fd) == 0; }

bool closeFile(File file) { return std::fclose(file.release()) == 0; }

}  // namespace langswap
