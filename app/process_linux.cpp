#include "app/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace langswap {

void openStandardStreams() {
  // open gives the lowest free descriptor: the first closed one of the three.
  // Where the null device cannot be had (a bare chroot), the root folder,
  // which every system has, takes the place: a line written to it is lost,
  // never written into the text file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) < 0) {
      static_cast<void>(open("/", O_RDONLY | O_DIRECTORY));
    }
  }
}

// signal fails only for a number that is no signal.
void ignoreOutputSignals() {
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

}  // namespace langswap
