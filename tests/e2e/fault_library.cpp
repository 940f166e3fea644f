// A library that the end-to-end tests preload into a dynamically linked copy
// of the tool, to fail its calls on the text file faithfully: each call is
// made as the system would make it, then fails as the system can fail it.
// A close or a sync is really done and then reports its error; a write or a
// read that is cut short really moves that many bytes; any other call fails
// before it is made.
//
// LANGSWAP_FAULT_FILE names the file (the text file, or a journal that stands
// before the run), LANGSWAP_FAULTS the faults: entries `call:n=action`,
// separated by commas, fail the n-th call of `call` (counted from 1 among the
// calls that open the file, or that work on a descriptor or stream of it)
// with the action: an errno name (EIO, ENOSPC, EINTR, ...), `shortN` (move N
// bytes, return N), or KILL (the process is killed just before the call, as
// SIGKILL finds it between two calls). The calls are open, pwrite, pread,
// fsync, close, fclose, fallocate, dup and fcntl, each under all the names
// that the C library gives it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace {

struct Fault {
  int error = 0;       // the errno to fail with, or
  ssize_t moved = -1;  // the bytes to move and report, or
  bool kill = false;   // the process to kill
};

// A preloaded library has nowhere else to keep what it counts than the
// process.
struct Faults {
  bool loaded = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::map<std::string, std::map<int, Fault>> byCall;
  std::map<std::string, int> counts;
};

Faults& faults() {
  static Faults state;
  if (!state.loaded) {
    state.loaded = true;
    const char* file = std::getenv("LANGSWAP_FAULT_FILE");
    struct stat info {};
    if (file != nullptr && stat(file, &info) == 0) {
      state.device = info.st_dev;
      state.inode = info.st_ino;
    }
    const std::pair<std::string_view, int> errors[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC},         {"EINTR", EINTR},
        {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE},         {"ENOLCK", ENOLCK},
        {"EINVAL", EINVAL}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EBADF", EBADF},
        {"EACCES", EACCES}, {"ENFILE", ENFILE}};
    std::string listed = std::getenv("LANGSWAP_FAULTS") != nullptr ? std::getenv("LANGSWAP_FAULTS") : "";
    for (std::size_t at = 0; at < listed.size();) {
      std::size_t comma = listed.find(',', at);
      if (comma == std::string::npos) comma = listed.size();
      const std::string entry = listed.substr(at, comma - at);
      at = comma + 1;
      const std::size_t colon = entry.find(':');
      const std::size_t equals = entry.find('=');
      if (colon == std::string::npos || equals == std::string::npos) continue;
      Fault fault;
      const std::string action = entry.substr(equals + 1);
      if (action.starts_with("short")) {
        fault.moved = std::atoi(action.c_str() + 5);
      } else if (action == "KILL") {
        fault.kill = true;
      } else {
        for (const auto& [name, number] : errors) fault.error = action == name ? number : fault.error;
      }
      state.byCall[entry.substr(0, colon)][std::atoi(entry.c_str() + colon + 1)] = fault;
    }
  }
  return state;
}

bool isFile(const struct stat& info) {
  const Faults& state = faults();
  return state.inode != 0 && info.st_dev == state.device && info.st_ino == state.inode;
}

bool onFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && isFile(info);
}

// The fault for this call of `call` on the file, if any; counts the call,
// and kills the process where the fault says so.
const Fault* faultOf(const char* call) {
  Faults& state = faults();
  const int number = ++state.counts[call];
  const auto calls = state.byCall.find(call);
  if (calls == state.byCall.end()) return nullptr;
  const auto found = calls->second.find(number);
  if (found == calls->second.end()) return nullptr;
  if (found->second.kill) kill(getpid(), SIGKILL);
  return &found->second;
}

const Fault* faultFor(const char* call, int fd) { return onFile(fd) ? faultOf(call) : nullptr; }

// The fault for an open of `path`, where it names the file.
const Fault* faultForOpen(int folder, const char* path) {
  struct stat info {};
  return fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) == 0 && isFile(info) ? faultOf("open") : nullptr;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

template <typename Buffer>
ssize_t transfer(const char* call, const char* name, int fd, Buffer buffer, size_t count, off_t offset) {
  using Real = ssize_t (*)(int, Buffer, size_t, off_t);
  const Real real = next<Real>(name);
  if (const Fault* fault = faultFor(call, fd)) {
    if (fault->moved < 0) {
      errno = fault->error;
      return -1;
    }
    return real(fd, buffer, std::min(count, static_cast<size_t>(fault->moved)), offset);
  }
  return real(fd, buffer, count, offset);
}

// Makes the call, then fails it.
int afterwards(const Fault* fault, int result) {
  if (fault == nullptr) return result;
  errno = fault->error;
  return -1;
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  return transfer("pwrite", "pwrite", fd, bytes, count, offset);
}
ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  return transfer("pwrite", "pwrite64", fd, bytes, count, offset);
}
ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  return transfer("pread", "pread", fd, bytes, count, offset);
}
ssize_t pread64(int fd, void* bytes, size_t count, off_t offset) {
  return transfer("pread", "pread64", fd, bytes, count, offset);
}

int fsync(int fd) {
  const Fault* fault = faultFor("fsync", fd);
  return afterwards(fault, next<int (*)(int)>("fsync")(fd));
}

int close(int fd) {
  const Fault* fault = faultFor("close", fd);
  return afterwards(fault, next<int (*)(int)>("close")(fd));
}

int fclose(FILE* stream) {
  const Fault* fault = faultFor("fclose", fileno(stream));
  const int result = next<int (*)(FILE*)>("fclose")(stream);
  if (fault == nullptr) return result;
  errno = fault->error;
  return EOF;
}

int dup(int fd) {
  if (const Fault* fault = faultFor("dup", fd)) {
    errno = fault->error;
    return -1;
  }
  return next<int (*)(int)>("dup")(fd);
}

static int fallocateAs(const char* name, int fd, int mode, off_t offset, off_t length) {
  if (const Fault* fault = faultFor("fallocate", fd)) {
    errno = fault->error;
    return -1;
  }
  return next<int (*)(int, int, off_t, off_t)>(name)(fd, mode, offset, length);
}
int fallocate(int fd, int mode, off_t offset, off_t length) {
  return fallocateAs("fallocate", fd, mode, offset, length);
}
int fallocate64(int fd, int mode, off_t offset, off_t length) {
  return fallocateAs("fallocate64", fd, mode, offset, length);
}

static int fcntlAs(const char* name, int fd, int command, void* argument) {
  if (const Fault* fault = faultFor("fcntl", fd)) {
    errno = fault->error;
    return -1;
  }
  return next<int (*)(int, int, ...)>(name)(fd, command, argument);
}
int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return fcntlAs("fcntl", fd, command, argument);
}
int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return fcntlAs("fcntl64", fd, command, argument);
}

static int openAs(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if (const Fault* fault = faultForOpen(folder, path)) {
    errno = fault->error;
    return -1;
  }
  return name[4] == 'a' ? next<int (*)(int, const char*, int, ...)>(name)(folder, path, flags, mode)
                        : next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}
int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const auto mode = static_cast<mode_t>(va_arg(arguments, unsigned));
  va_end(arguments);
  return openAs("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const auto mode = static_cast<mode_t>(va_arg(arguments, unsigned));
  va_end(arguments);
  return openAs("open64", AT_FDCWD, path, flags, mode);
}
int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const auto mode = static_cast<mode_t>(va_arg(arguments, unsigned));
  va_end(arguments);
  return openAs("openat", folder, path, flags, mode);
}
int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const auto mode = static_cast<mode_t>(va_arg(arguments, unsigned));
  va_end(arguments);
  return openAs("openat64", folder, path, flags, mode);
}

}  // extern "C"
