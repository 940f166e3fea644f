#include <windows.h>

#include <string>

#include "programs/launch.hpp"

namespace langswap {

namespace {

// One argument as the C runtime's parser reads it back whole: in quotes
// where it holds a blank or a quote, or is empty; a quote escaped, and the
// backslashes before a quote or the closing quote doubled.
std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

}  // namespace

// Windows has no notification a console program can send without a
// shortcut registered for it: the log says it all.
void notifyPlayer(std::string_view, std::string_view) {}

Start startGame(const std::vector<Path>& command) {
  std::wstring line;
  for (const Path& word : command) line += (line.empty() ? L"" : L" ") + quoted(word);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return {false, 127, "Windows could not start it (error " + std::to_string(GetLastError()) + ")"};
  }
  static_cast<void>(CloseHandle(process.hThread));  // never used
  DWORD status = 1;
  static_cast<void>(WaitForSingleObject(process.hProcess, INFINITE));
  static_cast<void>(GetExitCodeProcess(process.hProcess, &status));
  static_cast<void>(CloseHandle(process.hProcess));
  return {true, static_cast<int>(status), {}};
}

}  // namespace langswap
