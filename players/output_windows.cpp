#include <windows.h>

#include <cstdio>

#include "players/output.hpp"

namespace langswap {

// What cannot be written is lost; the exit status still tells what became of
// the files.
void printText(std::string_view text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) {
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout));
    static_cast<void>(std::fflush(stdout));
    return;
  }
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  static_cast<void>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        wide.data(), size));
  DWORD written = 0;
  static_cast<void>(WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr));
}

std::string utf8Of(const wchar_t* argument) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  static_cast<void>(WideCharToMultiByte(CP_UTF8, 0, argument, -1, text.data(), size, nullptr, nullptr));
  return text;
}

}  // namespace langswap
