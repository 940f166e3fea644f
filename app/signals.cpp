#include "app/signals.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <initializer_list>
#endif

namespace langswap {

#if defined(_WIN32)

namespace {

// Ctrl+C and Ctrl+Break are handled by ignoring them. Closing the console,
// logging off and shutting down end the process once this returns, or after
// a few seconds: wait here until then, while the run goes on writing; the
// process ends this thread when the run returns.
BOOL WINAPI holdConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void ignoreOutputSignals() {}  // Windows has neither signal

void holdInterrupts() { SetConsoleCtrlHandler(holdConsoleEvent, TRUE); }

#else

void ignoreOutputSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void holdInterrupts() {
  // Blocked, not caught: a signal that comes stays pending, and the process
  // ends with its own status, which discards it.
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&interrupts, signal);
  sigprocmask(SIG_BLOCK, &interrupts, nullptr);
}

#endif

}  // namespace langswap
