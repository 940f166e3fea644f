#include "app/outcomes.hpp"

#include <windows.h>

#include <string>

namespace langswap {

void printLine(const char* line) { std::puts(line); }

// A console shows the tag in whatever script it was typed, whatever its code
// page; redirected, the line is UTF-8, as every other line is ASCII.
int reportInvalidTag(const wchar_t* tag) {
  const std::wstring line = L"Argument \"" + std::wstring(tag) + L"\" is not valid!";
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring shown = line + L"\r\n";
    DWORD written = 0;
    WriteConsoleW(out, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
  } else {
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(),
                        size, nullptr, nullptr);
    std::puts(bytes.c_str());  // the stream is in text mode: the line ends in CR LF
  }
  return kInvalidTagStatus;
}

}  // namespace langswap
