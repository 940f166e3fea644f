#include "app/process.hpp"

#include <windows.h>

namespace langswap {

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

// A Windows program started without standard handles writes its line
// nowhere: its C runtime keeps descriptors 0 to 2 apart from the files it
// opens.
void openStandardStreams() {}

void ignoreOutputSignals() {}  // Windows has neither signal

void holdSignals() { SetConsoleCtrlHandler(holdConsoleEvent, TRUE); }

}  // namespace langswap
