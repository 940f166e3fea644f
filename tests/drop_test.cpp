// What Windows players run, as they run it: the drop programs started as
// Explorer starts a program for a drop (ShellExecute of the program with
// the dropped paths, each in quotes only when it holds a space) and as Send
// To starts a copy of one or a shortcut to one; and the examples of
// README.txt in cmd. Each program's window is its standard output here: the
// C runtime ends its lines with CR LF there.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/files.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kClose = "Press any key to close this window.\r\n";
constexpr std::string_view kBringBack =
    "\r\nTo bring these files back, drop them on\r\n\"langswap - Original - drop files here.exe\".\r\n";
constexpr std::string_view kFirstMet =
    " files were met for the first time: the languages they were in then are kept as their originals.\r\n";

// The folder of this program: the build's, where the programs stand side by
// side, as in the zip.
fs::path buildFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return fs::path(path).parent_path();
}

fs::path program(const std::wstring& goal) {
  return buildFolder() / (L"langswap - " + goal + L" - drop files here.exe");
}

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

// What a program did: what it wrote to its standard output and error, and
// its exit status where it is known (the shell gives no process for a
// shortcut under Wine); or, where it did not start, why.
struct Ran {
  std::string out;
  bool started = false;
  DWORD error = 0;
  bool exited = false;
  DWORD status = 0;
};

// How a program was started: not at all, or with its process, or with none
// to wait for.
struct Started {
  bool started = false;
  HANDLE process = nullptr;
};

// Gives `start` the read end of a pipe whose write end this process keeps
// (the program's standard input) and the write end of a pipe (its output),
// for the program it starts to inherit; where it fails, the last error says
// why. `input` is written to the program's input, then closed, once
// `running` has looked at the running program. Returns what the program
// wrote until every holder of the output pipe closed it.
Ran capture(const std::function<Started(HANDLE input, HANDLE output)>& start, const std::string& input = "",
            const std::function<void(HANDLE process)>& running = {}) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  Ran ran;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    ADD_FAILURE() << "no pipe";
    return ran;
  }
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  const Started started = start(inRead, outWrite);
  ran.started = started.started;
  ran.error = started.started ? 0 : GetLastError();
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (started.process != nullptr && running) running(started.process);
  DWORD written = 0;
  if (started.started && !input.empty()) {
    WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  }
  CloseHandle(inWrite);
  char buffer[4096];
  DWORD got = 0;
  while (started.started && ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    ran.out.append(buffer, got);
  }
  CloseHandle(outRead);
  if (started.process != nullptr) {
    WaitForSingleObject(started.process, INFINITE);
    ran.exited = GetExitCodeProcess(started.process, &ran.status) != 0;
    CloseHandle(started.process);
  }
  return ran;
}

// Runs the command line `line` in `folder`.
Ran run(std::wstring line, const fs::path& folder, const std::string& input = "",
        const std::function<void(HANDLE process)>& started = {}) {
  return capture(
      [&](HANDLE in, HANDLE out) -> Started {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                            &process)) {
          return {};
        }
        CloseHandle(process.hThread);
        return {true, process.hProcess};
      },
      input, started);
}

// Opens `file` (a program or a shortcut) with `parameters` as the shell
// opens it for Explorer and Send To, with this process's standard handles
// set to the pipes for the program to inherit.
Ran shellOpen(const fs::path& file, const std::wstring& parameters, const fs::path& folder) {
  return capture([&](HANDLE in, HANDLE out) -> Started {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, out);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = L"open";
    open.lpFile = file.c_str();
    open.lpParameters = parameters.c_str();
    open.lpDirectory = folder.c_str();
    open.nShow = SW_HIDE;
    const bool opened = ShellExecuteExW(&open) != 0;
    const DWORD why = GetLastError();
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    SetStdHandle(STD_ERROR_HANDLE, error);
    SetLastError(why);
    return {opened, opened ? open.hProcess : nullptr};
  });
}

// The parameters of a drop of `paths` as Explorer passes them: a path in
// quotes only when it holds a space.
std::wstring explorerParameters(const std::vector<fs::path>& paths) {
  std::wstring parameters;
  for (const fs::path& path : paths) {
    const std::wstring text = path.wstring();
    if (!parameters.empty()) parameters += L' ';
    parameters += text.find(L' ') == std::wstring::npos ? text : L"\"" + text + L"\"";
  }
  return parameters;
}

// A drop of `paths` on `target`, made while Explorer shows `folder`.
Ran drop(const fs::path& target, const std::vector<fs::path>& paths, const fs::path& folder) {
  return shellOpen(target, explorerParameters(paths), folder);
}

// Removes the folder `path` and all in it, whatever the length of their
// paths: std::filesystem lists a folder of 260 characters or more wrong.
void removeTree(const std::wstring& path) {
  const std::wstring whole = path.starts_with(LR"(\\?\)") ? path : LR"(\\?\)" + path;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((whole + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        removeTree(whole + L"\\" + name);
      } else {
        DeleteFileW((whole + L"\\" + name).c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(whole.c_str());
}

// A folder of its own under the temporary folder, empty.
fs::path freshFolder(const std::wstring& name) {
  const fs::path folder = fs::temp_directory_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The lines of a drop's window for `names`, each in `state` ("French now").
std::string fileLines(const std::vector<std::wstring>& names, const std::string& state) {
  std::string lines;
  for (const std::wstring& name : names) lines += utf8(name) + ": " + state + ".\r\n";
  return lines;
}

// Every drop runs with a user's folder of its own (LOCALAPPDATA, where the
// record of the originals lies), which the programs inherit.
class Drop : public testing::Test {
 protected:
  void SetUp() override {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    localAppData_ = local == nullptr ? L"" : local;
    const fs::path state = freshFolder(L"langswap drop state");
    _wputenv_s(L"LOCALAPPDATA", state.c_str());
    SetEnvironmentVariableW(L"LOCALAPPDATA", state.c_str());
  }
  void TearDown() override {
    _wputenv_s(L"LOCALAPPDATA", localAppData_.c_str());
    SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData_.empty() ? nullptr : localAppData_.c_str());
    fs::remove_all(fs::temp_directory_path() / L"langswap drop state");
  }

  const Blocks blocks_ = letterBlocks();
  const Bytes original_ = buildImage(blocks_);
  const Bytes french_ = swapHeads(original_, blocks_, 2);
  std::wstring localAppData_;
};

// Names with signs that cmd would read reach the program whole, in a folder
// whose path holds a space (each path quoted) and in one without (none is):
// every dropped file is set, and "menu.dat", the piece of each name before
// its sign, which stands beside them undropped, is never touched. Set to
// French, then French again (nothing toggles back), then the original.
TEST_F(Drop, SignsInNamesReachItWholeAndItSetsTheLanguageOnceAndBringsItBack) {
  const std::vector<std::wstring> names = {L"menu.dat;old",   L"menu.dat,old", L"menu.dat=old",
                                           L"menu.dat&old",   L"menu.dat%TEMP%", L"menu.dat^old",
                                           L"menu.dat!old",   L"\uD55C\uAD6D\uC5B4.dat"};
  for (const bool space : {false, true}) {
    const fs::path folder = freshFolder(space ? L"langswap drop space" : L"langswap_drop_nospace");
    SCOPED_TRACE(folder.string());
    std::vector<fs::path> paths;
    for (const std::wstring& name : names) {
      paths.push_back(folder / name);
      writeBytes(paths.back(), original_);
    }
    writeBytes(folder / L"menu.dat", original_);
    const struct {
      std::wstring goal;
      std::string out;
      const Bytes* after;
    } steps[] = {
        {L"French (fr)",
         "All 8 files are French now.\r\n8" + std::string(kFirstMet) + fileLines(names, "French now") +
             std::string(kBringBack) + std::string(kClose),
         &french_},
        {L"French (fr)",
         "All 8 files are French now.\r\n" + fileLines(names, "already French") + std::string(kBringBack) +
             std::string(kClose),
         &french_},
        {L"Original",
         "All 8 files are original now.\r\n" + fileLines(names, "original now") + "\r\n" + std::string(kClose),
         &original_},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.goal);
      const Ran ran = drop(program(step.goal), paths, folder);
      EXPECT_EQ(ran.out, step.out);
      EXPECT_TRUE(ran.exited && ran.status == 0) << ran.status;
      for (const fs::path& path : paths) EXPECT_TRUE(readBytes(path) == *step.after) << path;
      EXPECT_TRUE(readBytes(folder / L"menu.dat") == original_);
    }
    fs::remove_all(folder);
  }
}

// Each language's program sets its own language, the Show languages
// program says which it is in, and the Original program brings the file
// back. Double-clicked, the last two say what they do.
TEST_F(Drop, EachProgramHasItsOwnGoal) {
  const fs::path folder = freshFolder(L"langswap drop goals");
  const fs::path file = folder / L"menu.dat";
  writeBytes(file, original_);
  const struct {
    std::wstring goal;
    std::uint32_t block;
    std::string english;
  } languages[] = {
      {L"English US (en-US)", 1, "English (US)"},
      {L"French (fr)", 2, "French"},
      {L"Italian (it)", 3, "Italian"},
      {L"German (de)", 4, "German"},
      {L"Spanish (es)", 5, "Spanish"},
      {L"Portuguese Brazil (pt-BR)", 6, "Portuguese (Brazil)"},
      {L"Spanish Latin America (es-419)", 7, "Spanish (Latin America)"},
      {L"Korean (ko)", 8, "Korean"},
      {L"Chinese Traditional (zh-Hant)", 9, "Chinese (Traditional)"},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.goal);
    Ran ran = drop(program(language.goal), {file}, folder);
    EXPECT_EQ(ran.out.substr(0, ran.out.find('\r')), "The file is " + language.english + " now.");
    EXPECT_TRUE(readBytes(file) == swapHeads(original_, blocks_, language.block));
    ran = drop(program(L"Show languages"), {file}, folder);
    EXPECT_EQ(ran.out, "1 file: " + language.english + ".\r\nmenu.dat: " + language.english + ".\r\n\r\n" +
                           std::string(kClose));
    ran = drop(program(L"Original"), {file}, folder);
    EXPECT_EQ(ran.out.substr(0, ran.out.find('\r')), "The file is original now.");
    EXPECT_TRUE(readBytes(file) == original_);
  }
  const struct {
    std::wstring goal;
    std::string what;
  } others[] = {{L"Original", "Brings the game's text files back to their original language."},
                {L"Show languages",
                 "Shows which language each of the game's text files is in, and changes nothing."}};
  for (const auto& other : others) {
    const Ran ran = run(L"\"" + program(other.goal).wstring() + L"\"", folder);
    EXPECT_EQ(ran.out.substr(0, ran.out.find("\r\n\r\n")), other.what);
    EXPECT_TRUE(ran.exited && ran.status == 2) << ran.status;
  }
  fs::remove_all(folder);
}

// Double-clicked, with no file, a program says what to do and waits for a
// key (here, one given through its standard input) rather than flashing.
TEST_F(Drop, DoubleClickedItSaysWhatToDoAndWaitsForAKey) {
  const fs::path folder = freshFolder(L"langswap drop click");
  DWORD waited = WAIT_FAILED;
  const Ran ran = run(L"\"" + program(L"French (fr)").wstring() + L"\"", folder, "\r\n",
                      [&](HANDLE process) { waited = WaitForSingleObject(process, 1000); });
  EXPECT_EQ(waited, static_cast<DWORD>(WAIT_TIMEOUT)) << "it did not wait for a key";
  EXPECT_EQ(ran.out,
            "Sets the game's text files to French.\r\n"
            "Files that are French already stay so.\r\n"
            "\r\n"
            "Drop the game's folder, or its text files, on this\r\n"
            "program's icon in Explorer, or send them to it from Send To. A folder\r\n"
            "stands for the game's text files in it and in every folder below it.\r\n"
            "To bring files back to their original language, drop them on\r\n"
            "\"langswap - Original - drop files here.exe\".\r\n"
            "See README.txt.\r\n"
            "\r\n" +
                std::string(kClose));
  EXPECT_TRUE(ran.exited && ran.status == 2) << ran.status;
  fs::remove_all(folder);
}

// A dropped folder stands for the game in it: its text files in every
// folder below it, each named by where it lies, not its other files, nor a
// program whose bytes hold a chain. A folder without any says so; a file
// dropped with its folder is set once.
TEST_F(Drop, AFolderStandsForTheGameInIt) {
  const fs::path folder = freshFolder(L"langswap drop folder");
  const fs::path game = folder / L"My Game";
  const fs::path empty = folder / L"empty";
  fs::create_directories(game / L"data" / L"text");
  fs::create_directories(game / L"dlc" / L"text");
  fs::create_directories(empty);
  const std::vector<std::wstring> names = {L"data\\text\\credits.dat", L"data\\text\\menu.dat",
                                           L"data\\text\\options.dat", L"dlc\\text\\inner.dat"};
  for (const std::wstring& name : names) writeBytes(game / name, original_);
  const Bytes notes(100, 'n');
  writeBytes(game / L"notes.txt", notes);
  writeBytes(empty / L"notes.txt", notes);
  Bytes exe = original_;
  exe[0] = 'M';
  exe[1] = 'Z';
  writeBytes(game / L"game.exe", exe);
  const Ran ran = drop(program(L"French (fr)"), {game, empty, game / L"data" / L"text" / L"menu.dat"}, folder);
  EXPECT_EQ(ran.out, "All 4 files are French now.\r\n"
                     "The text files of My Game are in data\\text and dlc\\text.\r\n"
                     "1 file of My Game holds language blocks but is of another kind (a program, an archive, an "
                     "image, or blocks all alike): it was left alone.\r\n"
                     "4" + std::string(kFirstMet) + "data\\text\\credits.dat: French now.\r\n"
                     "data\\text\\menu.dat: French now. (The same file was given twice: it was set once.)\r\n"
                     "data\\text\\options.dat: French now.\r\n"
                     "dlc\\text\\inner.dat: French now.\r\n"
                     "empty: a folder with no game text file in it: nothing was changed.\r\n" +
                         std::string(kBringBack) + std::string(kClose));
  EXPECT_TRUE(ran.exited && ran.status == 1) << "a folder without game text files is not what was asked";
  for (const std::wstring& name : names) EXPECT_TRUE(readBytes(game / name) == french_) << utf8(name);
  EXPECT_TRUE(readBytes(game / L"notes.txt") == notes);
  EXPECT_TRUE(readBytes(game / L"game.exe") == exe);
  EXPECT_TRUE(readBytes(empty / L"notes.txt") == notes);
  fs::remove_all(folder);
}

// A file whose path is longer than Windows' 260 characters is set, and so
// are the files of its folder, dropped, whose path is longer too.
TEST_F(Drop, PathsLongerThanTwoHundredAndSixtyCharacters) {
  const fs::path top = fs::temp_directory_path() / L"langswap drop long";
  removeTree(top.wstring());
  fs::path folder = top;
  for (const wchar_t letter : {L'd', L'e', L'f', L'g', L'h'}) folder /= std::wstring(60, letter);
  fs::create_directories(folder);
  const fs::path file = folder / L"menu.dat";
  ASSERT_GT(folder.wstring().size(), 260u);
  writeBytes(file, original_);
  Ran ran = drop(program(L"French (fr)"), {file}, top);
  EXPECT_EQ(ran.out, "The file is French now.\r\n1 file was met for the first time: the languages it was in "
                     "then are kept as its original.\r\nmenu.dat: French now.\r\n" +
                         std::string(kBringBack) + std::string(kClose));
  EXPECT_TRUE(readBytes(file) == french_);
  ran = drop(program(L"Original"), {folder}, top);
  EXPECT_EQ(ran.out, "The file is original now.\r\nmenu.dat: original now.\r\n\r\n" + std::string(kClose));
  EXPECT_TRUE(ran.exited && ran.status == 0) << ran.status;
  EXPECT_TRUE(readBytes(file) == original_);
  removeTree(top.wstring());
}

// A file that the game holds open, sharing no writing, is left as it is
// and its line says so, and the others are set; `langswap` cannot open it
// either (-3). Once the game lets go, a drop sets it.
TEST_F(Drop, AFileTheGameHoldsOpenIsLeftAndItsLineSaysSo) {
  const fs::path folder = freshFolder(L"langswap drop held");
  const std::vector<std::wstring> names = {L"credits.dat", L"menu.dat", L"options.dat"};
  std::vector<fs::path> paths;
  for (const std::wstring& name : names) {
    paths.push_back(folder / name);
    writeBytes(paths.back(), original_);
  }
  const HANDLE game = CreateFileW(paths[1].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  Ran ran = drop(program(L"French (fr)"), paths, folder);
  const std::string held = "menu.dat: the game has it open: close the game and try again.\r\n";
  EXPECT_EQ(ran.out, "2 of 3 files are French now; 1 is not.\r\n2" + std::string(kFirstMet) +
                         "credits.dat: French now.\r\n" + held + "options.dat: French now.\r\n" +
                         std::string(kBringBack) + std::string(kClose));
  EXPECT_TRUE(ran.exited && ran.status == 1) << ran.status;
  EXPECT_TRUE(readBytes(paths[0]) == french_);
  EXPECT_TRUE(readBytes(paths[1]) == original_);
  EXPECT_TRUE(readBytes(paths[2]) == french_);
  ran = run(L"\"" + (buildFolder() / L"langswap.exe").wstring() + L"\" fr menu.dat", folder);
  EXPECT_EQ(ran.out, "Error: Unable to open the file!\r\n");
  EXPECT_EQ(static_cast<int>(ran.status), -3);
  EXPECT_TRUE(readBytes(paths[1]) == original_);
  CloseHandle(game);
  ran = drop(program(L"French (fr)"), paths, folder);
  EXPECT_EQ(ran.out, "All 3 files are French now.\r\n1 file was met for the first time: the languages it was in "
                     "then are kept as its original.\r\ncredits.dat: already French.\r\nmenu.dat: French now.\r\n"
                     "options.dat: already French.\r\n" +
                         std::string(kBringBack) + std::string(kClose));
  for (const fs::path& path : paths) EXPECT_TRUE(readBytes(path) == french_) << path;
  fs::remove_all(folder);
}

// A drop longer than one command line (32767 characters with its null):
// Windows does not start the program, "The filename or extension is too
// long"; Wine starts it with the line cut there, and the program leaves
// the cut name out rather than take it for the file it names in part,
// "menu.dat", which was never dropped, and says so.
TEST_F(Drop, ADropLongerThanOneCommandLineChangesNoFileItWasNotGiven) {
  const fs::path folder = freshFolder(L"langswap_drop_line");
  const fs::path file = folder / L"a.dat";
  const fs::path cut = folder / L"menu.dat;old";
  const fs::path after = folder / L"z.dat";
  for (const fs::path& path : {file, cut, after, folder / L"menu.dat"}) writeBytes(path, original_);
  // The same file many times (it is set once), then spaces, so that the
  // line reaches 32766 characters right after "menu.dat".
  std::wstring line = L"\"" + program(L"French (fr)").wstring() + L"\"";
  const std::wstring piece = L" " + (folder / L"menu.dat").wstring();
  while (line.size() + 1 + file.wstring().size() + piece.size() <= 32766) line += L" " + file.wstring();
  line += std::wstring(32766 - line.size() - piece.size(), L' ');
  line += L" " + cut.wstring() + L" " + after.wstring();
  const Ran ran = run(line, folder);
  if (!ran.started) {
    EXPECT_EQ(ran.error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  } else {
    EXPECT_EQ(ran.out, "The file is French now.\r\nThis drop was longer than Windows passes to a program (32767 "
                       "characters):\r\nthe files after a.dat did not reach langswap and were not changed.\r\n"
                       "Drop them again, fewer at a time, or drop their folder.\r\n1 file was met for the first "
                       "time: the languages it was in then are kept as its original.\r\na.dat: French now. (The same file was "
                       "given twice: it was set once.)\r\n" +
                           std::string(kBringBack) + std::string(kClose));
    EXPECT_TRUE(ran.exited && ran.status == 1) << ran.status;
  }
  EXPECT_TRUE(readBytes(file) == (ran.started ? french_ : original_));
  for (const fs::path& path : {cut, after, folder / L"menu.dat"}) {
    EXPECT_TRUE(readBytes(path) == original_) << path;
  }
  fs::remove_all(folder);
}

// A shortcut at `link` to `target`, made as Explorer's "Create shortcuts here"
// makes one.
bool makeShortcut(const fs::path& link, const fs::path& target) {
  IShellLinkW* shortcut = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shortcut)))) {
    return false;
  }
  IPersistFile* file = nullptr;
  const bool made = SUCCEEDED(shortcut->SetPath(target.c_str())) &&
                    SUCCEEDED(shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                    SUCCEEDED(file->Save(link.c_str(), TRUE));
  if (file != nullptr) file->Release();
  shortcut->Release();
  return made;
}

// Players put the programs in their Send To folder: a copy there, alone,
// sets the file sent to it, and a shortcut there to a program opens it with
// the file's path, as Send To opens it.
TEST_F(Drop, ACopyInSendToAndAShortcutThereBothWork) {
  const fs::path sendTo = freshFolder(L"langswap SendTo");
  const fs::path folder = freshFolder(L"langswap send test");
  const fs::path file = folder / L"menu text.dat";
  writeBytes(file, original_);
  const fs::path copy = sendTo / program(L"French (fr)").filename();
  fs::copy_file(program(L"French (fr)"), copy);
  Ran ran = drop(copy, {file}, folder);
  EXPECT_EQ(ran.out.substr(0, ran.out.find('\r')), "The file is French now.");
  EXPECT_TRUE(readBytes(file) == french_);

  ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const fs::path link = sendTo / L"Original.lnk";
  ASSERT_TRUE(makeShortcut(link, program(L"Original")));
  ran = drop(link, {file}, folder);
  CoUninitialize();
  EXPECT_EQ(ran.out, "The file is original now.\r\nmenu text.dat: original now.\r\n\r\n" + std::string(kClose));
  EXPECT_TRUE(readBytes(file) == original_);
  fs::remove_all(folder);
  fs::remove_all(sendTo);
}

// The README.txt that the zip carries, the build's.
std::vector<std::string> readmeLines() {
  std::ifstream in(buildFolder() / L"README.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The indented block of README.txt whose first line starts with `start` and
// which holds `holding`: its lines as they stand, each ended by CR LF, with
// the build's programs in place of those under C:\Tools.
std::string readmeBlock(const std::string& start, const std::string& holding = "") {
  const std::regex tool(R"(C:\\Tools\\[^"\\]*\\([^"\\]*\.exe))");
  const std::string built = buildFolder().string() + "\\$1";  // ASCII in the tests
  std::string block;
  std::vector<std::string> lines = readmeLines();
  lines.emplace_back();
  for (const std::string& line : lines) {
    if (!line.starts_with("    ")) {
      if (block.starts_with(start) && block.find(holding) != std::string::npos) return block;
      block.clear();
      continue;
    }
    block += std::regex_replace(line.substr(4), tool, built) + "\r\n";
  }
  return "";
}

// The window that README.txt shows for a drop is the one the first drop of
// its three files, by their folder, opens; the line of a file that the game
// holds open is the one it gets.
TEST_F(Drop, TheWindowsThatReadmeTxtShowsAreTheProgramsOwn) {
  const fs::path folder = freshFolder(L"langswap readme window");
  for (const wchar_t* name : {L"credits.dat", L"menu.dat", L"options.dat"}) writeBytes(folder / name, original_);
  const std::string shown = readmeBlock("All 3 files are French now.");
  ASSERT_FALSE(shown.empty());
  Ran ran = drop(program(L"French (fr)"), {folder}, folder);
  EXPECT_EQ(ran.out.substr(0, shown.size()), shown);
  const std::string held = readmeBlock("menu.dat: the game has it open");
  ASSERT_FALSE(held.empty());
  const HANDLE game = CreateFileW((folder / L"menu.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ran = drop(program(L"Original"), {folder / L"menu.dat"}, folder);
  CloseHandle(game);
  EXPECT_NE(ran.out.find(held), std::string::npos) << ran.out;
  fs::remove_all(folder);
}

// Runs each line of `block` in cmd, in `folder`, as typed in a console
// there, and returns what they printed.
std::string runInConsole(const std::string& block, const fs::path& folder) {
  std::string out;
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find("\r\n", at);
    const std::string line = block.substr(at, end - at);
    // /s: cmd takes off the quotes around the line and no others.
    out += run(L"cmd.exe /s /c \"" + std::wstring(line.begin(), line.end()) + L"\"", folder).out;
    at = end + 2;
  }
  return out;
}

// The console's examples, as README.txt writes them, in the folder of the
// game's text files: langswap-set sets a file and brings it back, shows
// the folder's files, and langswap switches one; the batch file's test of
// the status sees a failure.
TEST_F(Drop, TheConsoleExamplesOfReadmeTxtDoWhatItSays) {
  const fs::path folder = freshFolder(L"langswap readme console");
  const fs::path file = folder / L"My text file.dat";
  writeBytes(file, original_);
  const std::string set = readmeBlock("\"", "langswap-set.exe\" fr");
  ASSERT_NE(set.find("langswap-set.exe\" original"), std::string::npos) << set;
  EXPECT_EQ(runInConsole(set, folder),
            "The file is French now.\r\n1 file was met for the first time: the languages it was in then are kept "
            "as its original.\r\nMy text file.dat: French now.\r\n"
            "The file is original now.\r\nMy text file.dat: original now.\r\n");
  EXPECT_TRUE(readBytes(file) == original_);
  EXPECT_EQ(runInConsole(readmeBlock("\"", "langswap-set.exe\" status ."), folder),
            "1 file: original.\r\nMy text file.dat: original.\r\n");
  EXPECT_EQ(runInConsole(readmeBlock("\"", "langswap.exe\" fr"), folder), "Done!\r\n");
  EXPECT_TRUE(readBytes(file) == french_);

  const std::string status = readmeBlock("\"", "if %ERRORLEVEL%");
  ASSERT_FALSE(status.empty()) << "no example with the test";
  std::ofstream(folder / L"status.bat", std::ios::binary) << status;
  fs::remove(file);
  const std::string out = run(L"cmd.exe /c status.bat", folder).out;
  EXPECT_NE(out.find("Error: Unable to open the file!\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed with -3\r\n"), std::string::npos) << out;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace langswap::test
