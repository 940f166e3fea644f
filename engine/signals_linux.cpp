#include "engine/signals.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace langswap {

// Blocked, not caught: a signal that comes stays pending. glibc's
// sigprocmask leaves out the two real-time signals that it keeps for itself,
// whose default action ends the process; the system call itself, with every
// bit set, holds them too. SIGKILL and SIGSTOP cannot be blocked. The mask
// is the calling thread's. rt_sigprocmask fails only on arguments that are
// fixed here.
HeldSignals::HeldSignals(Holding holding) : holding_(holding) {
  const std::uint64_t all = ~std::uint64_t{0};
  static_cast<void>(syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, &saved_, sizeof all));
}

HeldSignals::~HeldSignals() {
  if (holding_ == Holding::kWhileWriting) {
    static_cast<void>(syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved_, nullptr, sizeof saved_));
  }
}

}  // namespace langswap
