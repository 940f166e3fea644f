// A library that bench/run.sh preloads into a dynamically linked copy of the
// tool to time the window in which a file is partly written, without a
// tracer: when the first pwrite began, when the last one ended and when the
// last fsync returned, on a monotonic clock. Only calls on the file that
// LANGSWAP_TIMED names count (the journal's writes and syncs come before the
// window opens). The real calls and the file's identity are looked up before
// the run starts, so that the window holds only the calls, the checks of
// their descriptor and the clock's reads.
//
// At the run's end it appends one line, "writes bytes first-to-last-ns
// first-to-sync-ns", to the file that LANGSWAP_TIMES names, or to standard
// error; a run that wrote nothing appends nothing.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Write = ssize_t (*)(int, const void*, size_t, off_t);
using Sync = int (*)(int);

// A preloaded library has nowhere else to keep what it measures than the
// process.
struct Times {
  Write realPwrite = nullptr;
  Write realPwrite64 = nullptr;
  Sync realFsync = nullptr;
  dev_t device = 0;  // of the file that LANGSWAP_TIMED names
  ino_t inode = 0;
  bool named = false;
  std::int64_t firstStart = -1;
  std::int64_t lastEnd = -1;
  std::int64_t syncEnd = -1;
  std::uint64_t writes = 0;
  std::uint64_t bytes = 0;
};

Times times;

std::int64_t now() {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  return std::int64_t{at.tv_sec} * 1'000'000'000 + at.tv_nsec;
}

// Whether `fd` is open on the timed file.
bool isTimed(int fd) {
  struct stat info {};
  return times.named && fstat(fd, &info) == 0 && info.st_dev == times.device &&
         info.st_ino == times.inode;
}

ssize_t timed(Write real, int fd, const void* bytes, size_t count, off_t offset) {
  if (!isTimed(fd)) return real(fd, bytes, count, offset);
  const std::int64_t start = now();
  const ssize_t written = real(fd, bytes, count, offset);
  times.lastEnd = now();
  if (times.firstStart < 0) times.firstStart = start;
  ++times.writes;
  if (written > 0) times.bytes += static_cast<std::uint64_t>(written);
  return written;
}

__attribute__((constructor)) void lookUp() {
  times.realPwrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite"));
  times.realPwrite64 = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite64"));
  times.realFsync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  const char* name = std::getenv("LANGSWAP_TIMED");
  if (name != nullptr && stat(name, &info) == 0) {
    times.device = info.st_dev;
    times.inode = info.st_ino;
    times.named = true;
  }
}

__attribute__((destructor)) void report() {
  if (times.writes == 0) return;
  const char* name = std::getenv("LANGSWAP_TIMES");
  std::FILE* out = name != nullptr ? std::fopen(name, "a") : nullptr;
  std::fprintf(out != nullptr ? out : stderr, "%llu %llu %lld %lld\n",
               static_cast<unsigned long long>(times.writes),
               static_cast<unsigned long long>(times.bytes),
               static_cast<long long>(times.lastEnd - times.firstStart),
               static_cast<long long>(times.syncEnd < 0 ? -1 : times.syncEnd - times.firstStart));
  if (out != nullptr) std::fclose(out);
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  return timed(times.realPwrite, fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  return timed(times.realPwrite64, fd, bytes, count, offset);
}

int fsync(int fd) {
  if (!isTimed(fd)) return times.realFsync(fd);
  const int result = times.realFsync(fd);
  times.syncEnd = now();
  return result;
}

}  // extern "C"
