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
// calls that open or name the file, or that work on a descriptor or stream
// of it) with the action: an errno name (EIO, ENOSPC, EINTR, ...), `shortN`
// (move N bytes, return N), or KILL (the process is killed just before the
// call, as SIGKILL finds it between two calls). The calls are open, pwrite,
// pread, fsync, close, fclose, fallocate, dup, fcntl, mkdir, rename and
// unlink, each under all the names that the C library gives it.
//
// LANGSWAP_FAULT_FOLDER names a folder, which need not stand before the run
// (the user's state folder, and the files that a run makes in it): the calls
// counted are then also those that name it or a path beneath it, as the call
// names it (made full from the working folder, or from the folder that a
// descriptor it is relative to was opened as), and those that work on a
// descriptor that such an open returned, or a copy of one, or on any
// descriptor of a regular file beneath it (a stream's, which the C library
// opens itself). A rename counts where either of its names does.
//
// LANGSWAP_FAULT_LOG names a file to which each counted call is appended as
// a line `call n what`: the path it names or its descriptor was opened by
// (both names, for a rename; ` new` after an open that only creates; a
// stream's file beneath the folder by its path), so that a test can number
// the calls of a run without the fault.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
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
  std::string folder;                // full, without a separator at its end; empty for none
  std::map<int, std::string> paths;  // the descriptors opened beneath it, by the path they were opened by
  int log = -1;
  std::map<std::string, std::map<int, Fault>> byCall;
  std::map<std::string, int> counts;
};

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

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
    if (const char* folder = std::getenv("LANGSWAP_FAULT_FOLDER"); folder != nullptr && folder[0] == '/') {
      state.folder = folder;
      while (state.folder.size() > 1 && state.folder.back() == '/') state.folder.pop_back();
    }
    if (const char* log = std::getenv("LANGSWAP_FAULT_LOG"); log != nullptr) {
      // Not through this library's own open, which would count it.
      state.log = next<int (*)(const char*, int, ...)>("open")(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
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

// The path of the folder that `fd` was opened as, as the system says it.
std::string pathOf(int fd) {
  if (const auto found = faults().paths.find(fd); found != faults().paths.end()) return found->second;
  char path[PATH_MAX];
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// `path` as a call relative to `folder` names it, made full.
std::string fullPath(int folder, const char* path) {
  if (path[0] == '/') return path;
  std::string base;
  if (folder == AT_FDCWD) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr) base = here;
  } else {
    base = pathOf(folder);
  }
  return base + "/" + path;
}

// Whether `path`, made full, is the folder or lies beneath it.
bool beneath(const std::string& path) {
  const std::string& folder = faults().folder;
  return !folder.empty() && path.starts_with(folder) &&
         (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

// Whether the call names the file, or the folder or a path beneath it.
bool namesFile(int folder, const char* path) {
  struct stat info {};
  return (fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) == 0 && isFile(info)) ||
         beneath(fullPath(folder, path));
}

bool onFile(int fd) {
  if (faults().paths.contains(fd)) return true;
  struct stat info {};
  if (fstat(fd, &info) == 0 && isFile(info)) return true;
  // A regular file beneath the folder that the C library opened itself (a
  // stream's), as the system names it.
  return !faults().folder.empty() && fd != faults().log && S_ISREG(info.st_mode) && beneath(pathOf(fd));
}

// What a counted call works on, for the log.
std::string whatOf(int fd) {
  const auto found = faults().paths.find(fd);
  if (found != faults().paths.end()) return found->second;
  // A stream's file beneath the folder, by the name the system gives it.
  if (const std::string path = faults().folder.empty() ? std::string() : pathOf(fd); beneath(path)) return path;
  return "descriptor " + std::to_string(fd);
}

// The fault for this call of `call` on the file, if any; counts the call,
// logs it as working on `what`, and kills the process where the fault says
// so.
const Fault* faultOf(const char* call, const std::string& what) {
  Faults& state = faults();
  const int number = ++state.counts[call];
  if (state.log >= 0) {
    const std::string line = std::string(call) + " " + std::to_string(number) + " " + what + "\n";
    static_cast<void>(write(state.log, line.data(), line.size()));
  }
  const auto calls = state.byCall.find(call);
  if (calls == state.byCall.end()) return nullptr;
  const auto found = calls->second.find(number);
  if (found == calls->second.end()) return nullptr;
  if (found->second.kill) kill(getpid(), SIGKILL);
  return &found->second;
}

const Fault* faultFor(const char* call, int fd) { return onFile(fd) ? faultOf(call, whatOf(fd)) : nullptr; }

// The fault for a call of `call` that names `path`, where it names the file.
const Fault* faultForName(const char* call, int folder, const char* path, const std::string& more = "") {
  return namesFile(folder, path) ? faultOf(call, fullPath(folder, path) + more) : nullptr;
}

// A descriptor that `fd`, a descriptor beneath the folder, was copied to.
void copied(int fd, int copy) {
  if (copy < 0) return;
  Faults& state = faults();
  if (const auto found = state.paths.find(fd); found != state.paths.end()) {
    state.paths[copy] = found->second;
  } else {
    state.paths.erase(copy);
  }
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

// Fails the call before it is made.
int before(const Fault* fault) {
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
  const int result = next<int (*)(int)>("close")(fd);
  faults().paths.erase(fd);  // closed, whatever it reports
  return afterwards(fault, result);
}

int fclose(FILE* stream) {
  const int fd = fileno(stream);
  const Fault* fault = faultFor("fclose", fd);
  const int result = next<int (*)(FILE*)>("fclose")(stream);
  faults().paths.erase(fd);
  if (fault == nullptr) return result;
  errno = fault->error;
  return EOF;
}

int dup(int fd) {
  if (const Fault* fault = faultFor("dup", fd)) return before(fault);
  const int copy = next<int (*)(int)>("dup")(fd);
  copied(fd, copy);
  return copy;
}

static int fallocateAs(const char* name, int fd, int mode, off_t offset, off_t length) {
  if (const Fault* fault = faultFor("fallocate", fd)) return before(fault);
  return next<int (*)(int, int, off_t, off_t)>(name)(fd, mode, offset, length);
}
int fallocate(int fd, int mode, off_t offset, off_t length) {
  return fallocateAs("fallocate", fd, mode, offset, length);
}
int fallocate64(int fd, int mode, off_t offset, off_t length) {
  return fallocateAs("fallocate64", fd, mode, offset, length);
}

static int fcntlAs(const char* name, int fd, int command, void* argument) {
  if (const Fault* fault = faultFor("fcntl", fd)) return before(fault);
  const int result = next<int (*)(int, int, ...)>(name)(fd, command, argument);
  if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) copied(fd, result);
  return result;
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
  const bool creates = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (const Fault* fault = faultForName("open", folder, path, creates ? " new" : "")) return before(fault);
  const std::string full = beneath(fullPath(folder, path)) ? fullPath(folder, path) : "";
  const int fd = name[4] == 'a' ? next<int (*)(int, const char*, int, ...)>(name)(folder, path, flags, mode)
                                : next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
  if (fd >= 0 && !full.empty()) {
    faults().paths[fd] = full;
  } else if (fd >= 0) {
    faults().paths.erase(fd);
  }
  return fd;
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

int mkdir(const char* path, mode_t mode) {
  if (const Fault* fault = faultForName("mkdir", AT_FDCWD, path)) return before(fault);
  return next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}
int mkdirat(int folder, const char* path, mode_t mode) {
  if (const Fault* fault = faultForName("mkdir", folder, path)) return before(fault);
  return next<int (*)(int, const char*, mode_t)>("mkdirat")(folder, path, mode);
}

int unlink(const char* path) {
  if (const Fault* fault = faultForName("unlink", AT_FDCWD, path)) return before(fault);
  return next<int (*)(const char*)>("unlink")(path);
}
int unlinkat(int folder, const char* path, int flags) {
  if (const Fault* fault = faultForName("unlink", folder, path)) return before(fault);
  return next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}

// The fault for a rename, where either of its names is the file's.
static const Fault* faultForRename(int fromFolder, const char* from, int toFolder, const char* to) {
  if (!namesFile(fromFolder, from) && !namesFile(toFolder, to)) return nullptr;
  return faultOf("rename", fullPath(fromFolder, from) + " " + fullPath(toFolder, to));
}
int rename(const char* from, const char* to) {
  if (const Fault* fault = faultForRename(AT_FDCWD, from, AT_FDCWD, to)) return before(fault);
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}
int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (const Fault* fault = faultForRename(fromFolder, from, toFolder, to)) return before(fault);
  return next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if (const Fault* fault = faultForRename(fromFolder, from, toFolder, to)) return before(fault);
  return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                flags);
}

}  // extern "C"
