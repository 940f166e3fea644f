#include <unistd.h>

#include "app/started.hpp"

namespace langswap {

bool startedAlone() { return false; }

void waitForKey() {
  char byte = 0;
  // A byte, its end or an error: each ends the wait (the result is looked at
  // only as a fortified build asks).
  if (read(STDIN_FILENO, &byte, 1) <= 0) return;
}

}  // namespace langswap
