#include "engine/signals.hpp"

#include <windows.h>

namespace langswap {

namespace {

// Ctrl+C and Ctrl+Break are handled by ignoring them. Closing the console,
// logging off and shutting down end the process once this returns, or after
// a few seconds: wait here until then, while the run goes on writing; the
// process ends this thread when it ends.
BOOL WINAPI holdConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// SetConsoleCtrlHandler fails only for a handler it does not know, and this
// one is added before it is removed.
HeldSignals::HeldSignals(Holding holding) : holding_(holding) {
  static_cast<void>(SetConsoleCtrlHandler(holdConsoleEvent, TRUE));
}

HeldSignals::~HeldSignals() {
  if (holding_ == Holding::kWhileWriting) static_cast<void>(SetConsoleCtrlHandler(holdConsoleEvent, FALSE));
}

}  // namespace langswap
