// The console programs of the zip, langswap.exe and langswap-set.exe, started
// as Explorer starts a program that a player double-clicks or drops a file
// on: alone in a console, which goes with them. This program reads that
// console's screen as the player sees it, checks that the program still
// waits, then types a key into it. In a console that another program shares
// they print what they always print and end at once. Under Wine a console
// is a window, so this runs on a virtual display (tests/xvfb.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

// The desktop of the tests' consoles: under Wine a desktop of its own is
// drawn on the display of the process that first needs it, the test's
// virtual one, whatever became of the default desktop before.
constexpr wchar_t kDesktop[] = L"langswap-console-test";

fs::path buildFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return fs::path(path).parent_path();
}

// What a run in a console of its own showed, and how it ended.
struct Seen {
  std::vector<std::wstring> rows;  // the screen's rows up to the cursor's, trailing blanks cut
  bool waited = false;             // still running a second after its text was shown
  bool ended = false;              // ended after the key, or, not waiting, by itself
  DWORD status = 0;
};

std::vector<std::wstring> screenOf(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(out, &info) == 0) return {};
  std::vector<std::wstring> rows;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    row.resize(read);
    row.erase(row.find_last_not_of(L' ') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// `text` as a console of `width` columns lays it out: a line longer than
// the width goes on in the next row.
std::vector<std::wstring> rowsOf(const std::string& text, std::size_t width) {
  std::vector<std::wstring> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::wstring line(text.begin() + static_cast<std::ptrdiff_t>(at),
                            text.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t from = 0; from == 0 || from < line.size(); from += width) {
      std::wstring row = line.substr(from, width);
      row.erase(row.find_last_not_of(L' ') + 1);
      rows.push_back(row);
    }
    at = end + 1;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Starts `line` in a console of its own. Alone, as Explorer starts it: this
// program makes the console, keeps handles to its screen and its input,
// starts the program in it, held, and leaves the console before the program
// runs, so that the program is the only one in it. Else this program stays
// in the console, as a console's shell does. Once the screen shows `last`
// (or the program ended), looks whether it still runs a second later, then
// presses a key in the console and waits for its end.
Seen start(std::wstring line, bool alone, const std::wstring& last, std::size_t& width) {
  Seen seen;
  FreeConsole();
  if (AllocConsole() == 0) {
    ADD_FAILURE() << "no console: error " << GetLastError();
    return seen;
  }
  const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring desktop = kDesktop;
  startup.lpDesktop = desktop.data();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      buildFolder().c_str(), &startup, &process)) {
    ADD_FAILURE() << "not started: error " << GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    FreeConsole();
    return seen;
  }
  if (alone) FreeConsole();
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  // 20 seconds at most for the text, for a slow start of Wine's console.
  for (int i = 0; i < 400; ++i) {
    const bool running = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info) != 0) width = static_cast<std::size_t>(info.dwSize.X);
    seen.rows = screenOf(out);
    if (!running || (!seen.rows.empty() && seen.rows.back() == last)) break;
    Sleep(50);
  }
  seen.waited = WaitForSingleObject(process.hProcess, 1000) == WAIT_TIMEOUT;
  INPUT_RECORD keys[2]{};
  for (int k = 0; k < 2; ++k) {
    keys[k].EventType = KEY_EVENT;
    keys[k].Event.KeyEvent.bKeyDown = k == 0;
    keys[k].Event.KeyEvent.wRepeatCount = 1;
    keys[k].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    keys[k].Event.KeyEvent.uChar.UnicodeChar = L' ';
  }
  DWORD written = 0;
  WriteConsoleInputW(in, keys, 2, &written);
  seen.ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
  if (!seen.ended) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &seen.status);
  CloseHandle(process.hProcess);
  CloseHandle(in);
  CloseHandle(out);
  FreeConsole();
  return seen;
}

class Console : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const wchar_t size[] = L"1280x1024";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", kDesktop, REG_SZ,
                              size, sizeof size),
              ERROR_SUCCESS);
    const HDESK desktop = CreateDesktopW(kDesktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(desktop, nullptr) << "error " << GetLastError();
    ASSERT_TRUE(SetThreadDesktop(desktop)) << "error " << GetLastError();
  }
};

std::wstring quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

constexpr const char* kSetUsage =
    "Usage: langswap-set <tag|original|status|again> [--ext EXT]... [--] FILE...\n"
    "       langswap-set --help | --version\n"
    "Sets each file to the language of the tag (en-US fr it de es pt-BR es-419 ko\n"
    "zh-Hant), or back to its original, or shows which language each is in; again\n"
    "sets each game to what it was last set to, as after a game update. A folder\n"
    "stands for the game in it: its text files in it and in every folder below it,\n"
    "those whose names end in EXT (.dat), or, with none, those that hold the ten\n"
    "language blocks. See README.txt.\n";

constexpr const char* kToolAlone =
    "\n"
    "langswap.exe is for scripts and the command line: \"langswap <tag> <file>\"\n"
    "swaps the language of one file, and the same command again swaps it back.\n"
    "To set a game's files to a language, or back to their original, double-click\n"
    "\"Start langswap.exe\", or drop the files on one of the programs named\n"
    "\"langswap - ... - drop files here\" in this folder. See README.txt.\n"
    "\n"
    "Press any key to close this window.\n";

constexpr const char* kSetAlone =
    "\n"
    "langswap-set.exe is for the command line and for scripts: see README.txt.\n"
    "To set a game's files to a language, or back to their original, double-click\n"
    "\"Start langswap.exe\", or drop the files on one of the programs named\n"
    "\"langswap - ... - drop files here\" in this folder.\n"
    "\n"
    "Press any key to close this window.\n";

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Double-clicked, or given a file dropped on it: its own line and status
// first, then what it is for and what a player wants, and it waits for a
// key; the dropped file is left as it was.
TEST_F(Console, StartedAsExplorerStartsThemTheySayWhatTheyAreForAndWaitForAKey) {
  const fs::path folder = fs::temp_directory_path() / L"langswap console";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path dropped = folder / L"menu.dat";
  const std::string bytes = "the game's text, left as it is";
  std::ofstream(dropped, std::ios::binary) << bytes;
  const fs::path tool = buildFolder() / L"langswap.exe";
  const fs::path set = buildFolder() / L"langswap-set.exe";
  // Appended, not added to a literal: GCC 12's -Wrestrict takes a literal
  // put before a string for an overlapping copy (its bug 105329).
  const std::string notATag =
      std::string("\"").append(dropped.string()).append("\" is none of the tags, nor original, status or again.\n");
  const std::string usage = std::string(kSetUsage).append(kSetAlone);
  const std::string tooFew = std::string("Error: Too few arguments!\n").append(kToolAlone);
  struct Case {
    const char* what;
    std::wstring line;
    std::string text;
    DWORD status;
  };
  const std::vector<Case> cases = {
      {"langswap.exe double-clicked", quoted(tool), tooFew, static_cast<DWORD>(-1)},
      {"a file dropped on langswap.exe", quoted(tool) + L" " + quoted(dropped), tooFew, static_cast<DWORD>(-1)},
      {"langswap-set.exe double-clicked", quoted(set), usage, 2},
      {"a file dropped on langswap-set.exe", quoted(set) + L" " + quoted(dropped), usage, 2},
      {"two files dropped on langswap-set.exe", quoted(set) + L" " + quoted(dropped) + L" " + quoted(dropped),
       std::string(notATag).append(usage), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t width = 0;
    const Seen seen = start(c.line, true, L"Press any key to close this window.", width);
    ASSERT_GT(width, 0u) << "its console's screen could not be read";
    EXPECT_EQ(seen.rows, rowsOf(c.text, width));
    EXPECT_TRUE(seen.waited) << "it did not wait for a key";
    EXPECT_TRUE(seen.ended) << "a key did not end it";
    EXPECT_EQ(seen.status, c.status);
    EXPECT_EQ(contentsOf(dropped), bytes);
  }
  fs::remove_all(folder);
}

// Run in a console that another program shares (a console's shell, a
// script), they print what they always did, and end at once.
TEST_F(Console, InAConsoleTheyPrintWhatTheyAlwaysPrinted) {
  const fs::path tool = buildFolder() / L"langswap.exe";
  const fs::path set = buildFolder() / L"langswap-set.exe";
  struct Case {
    const char* what;
    fs::path program;
    std::string text;
    DWORD status;
  };
  const std::vector<Case> cases = {
      {"langswap.exe", tool, "Error: Too few arguments!\n", static_cast<DWORD>(-1)},
      {"langswap-set.exe", set, kSetUsage, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t width = 0;
    const std::string text = c.text;
    const std::string lastLine = text.substr(text.rfind('\n', text.size() - 2) + 1);
    const Seen seen = start(quoted(c.program), false, std::wstring(lastLine.begin(), lastLine.end() - 1), width);
    ASSERT_GT(width, 0u) << "its console's screen could not be read";
    EXPECT_EQ(seen.rows, rowsOf(c.text, width));
    EXPECT_FALSE(seen.waited) << "it waited for a key in a console";
    EXPECT_TRUE(seen.ended);
    EXPECT_EQ(seen.status, c.status);
  }
}

}  // namespace
}  // namespace langswap::test
