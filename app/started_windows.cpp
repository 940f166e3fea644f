#include <windows.h>

#include "app/started.hpp"

namespace langswap {

bool startedAlone() {
  // The processes attached to this console: this one alone where Windows
  // made the console for it. None (0) where there is no console: a pipe, a
  // service; two or more in a console window's shell or a script's.
  DWORD processes[2] = {};
  return GetConsoleProcessList(processes, 2) == 1;
}

void waitForKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode) != 0) {
    static_cast<void>(FlushConsoleInputBuffer(in));  // unflushed, an early key only closes it sooner
    INPUT_RECORD record{};
    DWORD read = 0;
    // Ends with the console, whose window is then gone.
    while (ReadConsoleInputW(in, &record, 1, &read) != 0) {
      if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
    return;
  }
  char byte = 0;
  DWORD got = 0;
  static_cast<void>(ReadFile(in, &byte, 1, &got, nullptr));  // its end or an error: no one to wait for
}

}  // namespace langswap
