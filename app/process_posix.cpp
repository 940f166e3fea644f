#include "app/process.hpp"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>

namespace langswap {

void openStandardStreams() {
  // open gives the lowest free descriptor: the first closed one of the three.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
  }
}

void ignoreOutputSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void holdSignals() {
  // Blocked, not caught: a signal that comes stays pending, and the process
  // ends with its own status, which discards it. SIGKILL and SIGSTOP cannot
  // be blocked.
#if defined(__linux__)
  // glibc's sigprocmask leaves out the two real-time signals that it keeps
  // for itself, whose default action ends the process; the system call
  // itself, with every bit set, holds them too.
  unsigned char all[_NSIG / 8];
  std::memset(all, 0xff, sizeof all);
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, all, nullptr, sizeof all);
#else
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
#endif
}

}  // namespace langswap
