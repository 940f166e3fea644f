#include <unistd.h>

#include "app/started.hpp"

namespace langswap {

bool startedAlone() { return false; }

void waitForKey() {
  char byte = 0;
  // Its end or an error: no one to wait for.
  static_cast<void>(read(STDIN_FILENO, &byte, 1));
}

}  // namespace langswap
