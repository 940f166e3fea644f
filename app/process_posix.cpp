#include "app/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace langswap
