#include <windows.h>

#include <string>

#include "app/outcomes.hpp"

namespace langswap {

namespace {

// Writes `line` and a line break: as UTF-16 to a console, which shows it in
// whatever script it holds, whatever the code page; redirected, as UTF-8.
// The stream is in text mode: the line ends in CR LF. A line that cannot be
// written is lost; the status still tells what happened to the file.
void writeLine(const std::wstring& line) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring shown = line + L"\r\n";
    DWORD written = 0;
    static_cast<void>(
        WriteConsoleW(out, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr));
    return;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // The same conversion as the call that measured it, into room for it all.
  static_cast<void>(WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                        bytes.data(), size, nullptr, nullptr));
  static_cast<void>(std::puts(bytes.c_str()));
}

}  // namespace

// Every line but an unknown tag's is ASCII, written as the C runtime writes
// it. A line that cannot be written is lost; the status still tells what
// happened to the file.
void printLine(const char* line) { static_cast<void>(std::puts(line)); }

int report(const Message& message) {
  printLine(message.line);
  return message.status;
}

int report(const Report& report) {
  // Windows compares no owners: no run finds another user's journal.
  return langswap::report(messageOf(report.outcome));
}

int reportInvalidTag(const wchar_t* tag) {
  writeLine(L"Argument \"" + std::wstring(tag) + L"\" is not valid!");
  return kInvalidTagStatus;
}

}  // namespace langswap
