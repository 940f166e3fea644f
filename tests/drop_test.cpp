// What Windows players run: the batch files that they drop the game's files
// on, run as Explorer runs them (cmd /c ""<batch file>" <path> ...", a path in
// quotes only when it holds a space) and as Send To runs them through a
// shortcut, and the examples of README.txt.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

// The folder of this program: the build's, where the batch files and
// langswap.exe stand side by side, as in the zip.
fs::path buildFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return fs::path(path).parent_path();
}

// Gives `start` an empty input and the write end of a pipe, for the program
// it starts to inherit as its standard handles, and returns what was written
// to the pipe until every holder of it (the program and the programs it ran)
// closed it; "not started" when `start` says so.
std::string capture(const std::function<bool(HANDLE input, HANDLE output)>& start) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return "no pipe";
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  const bool started = start(nothing, write);
  CloseHandle(write);
  CloseHandle(nothing);
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (started && ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(read);
  return started ? out : "not started";
}

// Runs `command` in `folder` and returns what it printed; its standard input
// is empty.
std::string run(std::wstring command, const fs::path& folder = fs::current_path()) {
  PROCESS_INFORMATION process{};
  const std::string out = capture([&](HANDLE input, HANDLE output) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          folder.c_str(), &startup, &process) != 0;
  });
  if (process.hProcess == nullptr) return out;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return out;
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// How many times `text` holds `part`.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// A folder of its own under the temporary folder, empty.
fs::path freshFolder(const std::wstring& name) {
  const fs::path folder = fs::temp_directory_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

fs::path batchFile(const std::wstring& language) {
  return buildFolder() / (L"langswap - " + language + L" - drop files here.bat");
}

// The command line of a drop of `paths` on `batch`, quoted as Explorer quotes
// them: a path only when it holds a space.
std::wstring drop(const fs::path& batch, const std::vector<fs::path>& paths) {
  std::wstring command = L"cmd.exe /c \"\"" + batch.wstring() + L"\"";
  for (const fs::path& path : paths) {
    const std::wstring text = path.wstring();
    command += text.find(L' ') == std::wstring::npos ? L" " + text : L" \"" + text + L"\"";
  }
  return command + L"\"";
}

// Of the batch file's last lines, after every drop that it has gone through.
constexpr std::string_view kSwitchBack = "drop the same files on this same batch file again";

// Dropped on the French batch file, every file is switched, names with
// spaces, Hangul, &, ! and ^ alike; dropped again, switched back. (A name with
// % passes too on Windows, where cmd does not read again what it put in for
// %1; Wine's cmd drops the %, and so cannot show it.)
TEST(DropFiles, TheBatchFileSwitchesEveryFileDroppedOnIt) {
  const fs::path batch = batchFile(L"French (fr)");
  ASSERT_TRUE(fs::exists(batch)) << batch;
  const fs::path folder = freshFolder(L"langswap drop test");
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 2);
  const std::vector<fs::path> files = {folder / L"two words.dat", folder / L"\uD55C\uAD6D\uC5B4.dat",
                                       folder / L"a & b ^!.dat"};
  for (const fs::path& file : files) writeFile(file, original);
  for (const Bytes* expected : {&swapped, &original}) {
    const std::string out = run(drop(batch, files));
    EXPECT_EQ(count(out, "Done!"), files.size()) << out;
    EXPECT_NE(out.find("two words.dat"), std::string::npos) << out;
    EXPECT_NE(out.find("a & b ^!.dat"), std::string::npos) << out;
    EXPECT_NE(out.find(kSwitchBack), std::string::npos) << out;
    for (const fs::path& file : files) EXPECT_EQ(readFile(file), *expected) << file;
  }
  fs::remove_all(folder);
}

// What reaches the batch file depends on the whole path: in a folder whose
// path holds a space, every name is quoted and switched; in one without, cmd
// reads & (it cuts the list: the files after it get no line), ^ (dropped)
// and , ; = (they split a name, and a piece must not be taken for a file of
// the current folder, here the folder itself, which holds x.dat). A folder is
// left alone with a line saying so. Each count is of lines.
TEST(DropFiles, EachPathDroppedGetsALineAndOnlyWholeFileNamesAreSwitched) {
  const fs::path batch = batchFile(L"French (fr)");
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 2);
  struct Outcome {
    std::size_t done, unopened, pieces, folders;
    bool switched;  // every dropped file
  };
  const struct {
    std::vector<std::wstring> names;  // "sub" is a folder holding a text file
    Outcome withoutSpace, withSpace;
  } drops[] = {
      {{L"sub"}, {0, 0, 0, 1, false}, {0, 0, 0, 1, false}},
      {{L"a&b.dat", L"z.dat"}, {0, 1, 0, 0, false}, {2, 0, 0, 0, true}},
      {{L"h^x.dat", L"c,x.dat", L"s;x.dat", L"e=x.dat"}, {0, 4, 3, 0, false}, {4, 0, 0, 0, true}},
  };
  for (const bool space : {false, true}) {
    const fs::path folder = freshFolder(space ? L"langswap drop space" : L"langswap_drop_nospace");
    ASSERT_EQ(folder.wstring().find(L' ') != std::wstring::npos, space) << folder;
    fs::create_directories(folder / L"sub");
    for (const auto& row : drops) {
      SCOPED_TRACE(folder.string() + ", " + std::to_string(row.names.size()) + " paths");
      const Outcome& expected = space ? row.withSpace : row.withoutSpace;
      std::vector<fs::path> paths;
      for (const std::wstring& name : row.names) paths.push_back(folder / name);
      for (const fs::path& path : paths) {
        if (!fs::is_directory(path)) writeFile(path, original);
      }
      writeFile(folder / L"sub" / L"inside.dat", original);
      writeFile(folder / L"x.dat", original);
      const std::string out = run(drop(batch, paths), folder);
      EXPECT_EQ(count(out, "Done!"), expected.done) << out;
      EXPECT_EQ(count(out, "Error: Unable to open the file!"), expected.unopened) << out;
      EXPECT_EQ(count(out, "only a piece of a name"), expected.pieces) << out;
      EXPECT_EQ(count(out, "This is a folder"), expected.folders) << out;
      EXPECT_NE(out.find(kSwitchBack), std::string::npos) << out;
      for (const fs::path& path : paths) {
        if (!fs::is_directory(path)) {
          EXPECT_EQ(readFile(path), expected.switched ? swapped : original) << path;
        }
      }
      EXPECT_EQ(readFile(folder / L"sub" / L"inside.dat"), original);
      EXPECT_EQ(readFile(folder / L"x.dat"), original);
    }
    fs::remove_all(folder);
  }
}

// README.txt's number: one drop takes 100 files whose full paths are 75
// characters long, quoted (they hold a space), with the batch file in a
// folder farther from the root than C:\Tools\langswap-<version>-win64. A
// bigger drop makes cmd's line too long, and changes nothing.
TEST(DropFiles, OneDropTakesAHundredFilesOfSeventyFiveCharacters) {
  const fs::path tools = freshFolder(L"langswap tools");
  const fs::path batch = tools / batchFile(L"French (fr)").filename();
  fs::copy_file(batchFile(L"French (fr)"), batch);
  fs::copy_file(buildFolder() / L"langswap.exe", tools / L"langswap.exe");
  const fs::path folder = freshFolder(L"langswap limit");
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 2);
  std::vector<fs::path> files;
  for (int i = 0; i < 110; ++i) {
    const std::wstring start = (folder / L"text_").wstring() + std::to_wstring(1000 + i);
    ASSERT_LT(start.size(), 70u) << folder;
    files.push_back(start + std::wstring(75 - 4 - start.size(), L'x') + L".dat");
    ASSERT_EQ(files.back().wstring().size(), 75u);
    writeFile(files.back(), original);
  }
  std::string out = run(drop(batch, files), folder);
  EXPECT_EQ(count(out, "Done!"), 0u) << out;
  for (const fs::path& file : files) EXPECT_EQ(readFile(file), original) << file;
  files.resize(100);
  out = run(drop(batch, files), folder);
  EXPECT_EQ(count(out, "Done!"), 100u) << out;
  for (const fs::path& file : files) EXPECT_EQ(readFile(file), swapped) << file;
  fs::remove_all(folder);
  fs::remove_all(tools);
}

// Runs `start`, which starts a console program through the shell, with this
// process's standard handles set to an empty input and a pipe, which such a
// program inherits, and returns what was written to the pipe (capture).
std::string runThroughShell(const std::function<bool()>& start) {
  return capture([&](HANDLE nothing, HANDLE write) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, nothing);
    SetStdHandle(STD_OUTPUT_HANDLE, write);
    SetStdHandle(STD_ERROR_HANDLE, write);
    const bool started = start();
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    SetStdHandle(STD_ERROR_HANDLE, error);
    return started;
  });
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

// Players put a batch file in their Send To folder. A copy there cannot find
// langswap.exe, and says so, changing nothing; a shortcut there to the batch
// file, opened with the file's quoted path as Send To opens it, switches it.
TEST(SendTo, ACopyOfTheBatchFileSaysItIsAwayAndAShortcutToItSwitches) {
  const fs::path sendTo = freshFolder(L"langswap SendTo");
  const fs::path folder = freshFolder(L"langswap send test");
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const fs::path file = folder / L"menu text.dat";
  writeFile(file, original);

  const fs::path copy = sendTo / batchFile(L"French (fr)").filename();
  fs::copy_file(batchFile(L"French (fr)"), copy);
  std::string out = run(drop(copy, {file}));
  EXPECT_NE(out.find("langswap.exe is not in the folder of this batch file: nothing was changed."),
            std::string::npos) << out;
  EXPECT_EQ(count(out, "Done!"), 0u) << out;
  EXPECT_EQ(readFile(file), original);

  ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const fs::path link = sendTo / L"French.lnk";
  ASSERT_TRUE(makeShortcut(link, batchFile(L"French (fr)")));
  const std::wstring parameters = L"\"" + file.wstring() + L"\"";
  out = runThroughShell([&] {
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = L"open";
    open.lpFile = link.c_str();
    open.lpParameters = parameters.c_str();
    open.lpDirectory = folder.c_str();
    open.nShow = SW_HIDE;
    if (!ShellExecuteExW(&open)) return false;
    if (open.hProcess != nullptr) CloseHandle(open.hProcess);
    return true;
  });
  CoUninitialize();
  EXPECT_EQ(count(out, "Done!"), 1u) << out;
  EXPECT_EQ(readFile(file), swapHeads(original, blocks, 2));
  fs::remove_all(folder);
  fs::remove_all(sendTo);
}

// The example of README.txt (the build's, as the zip carries it) whose first
// line starts with `start` and which holds `holding`: its indented lines as
// they stand, each ended by CR LF, with the build's langswap.exe in place of
// the one under C:\Tools.
std::wstring readmeExample(const std::string& start, const std::string& holding = "") {
  std::ifstream in(buildFolder() / L"README.txt", std::ios::binary);
  const std::regex tool(R"(C:\\Tools\\[^"]*\\langswap\.exe)");
  const std::string built = (buildFolder() / L"langswap.exe").string();  // ASCII in the tests
  std::string example;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (!line.starts_with("    ")) {
      if (example.starts_with(start) && example.find(holding) != std::string::npos) break;
      example.clear();
      continue;
    }
    if (std::smatch found; std::regex_search(line, found, tool)) {
      line.replace(static_cast<std::size_t>(found.position()), static_cast<std::size_t>(found.length()), built);
    }
    example += line.substr(4) + "\r\n";
  }
  return std::wstring(example.begin(), example.end());
}

// The console's loops over a folder, with and without the folders below it,
// and the batch file of one's own: every text file is switched, and the
// backups beside them, which cmd's *.dat finds by their 8.3 names, are not.
TEST(ReadmeTxt, TheFolderExamplesSwitchEveryTextFileAndNoBackup) {
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 2);
  const fs::path folder = freshFolder(L"langswap readme test");
  const std::vector<fs::path> here = {folder / L"menu.dat", folder / L"two words.dat"};
  const std::vector<fs::path> backups = {folder / L"menu.dat_orig", folder / L"menu.dat1"};
  const fs::path below = folder / L"sub" / L"three.dat";
  fs::create_directories(below.parent_path());
  const struct {
    std::string start;
    bool batch;      // written to a .bat and run, or run as a console line
    bool recursive;  // the folders below it too
  } examples[] = {{"for %f in", false, false}, {"for /r %f in", false, true}, {"@echo off", true, false}};
  for (const auto& example : examples) {
    SCOPED_TRACE(example.start);
    for (const fs::path& file : here) writeFile(file, original);
    for (const fs::path& file : backups) writeFile(file, original);
    writeFile(below, original);
    std::wstring lines = readmeExample(example.start);
    ASSERT_FALSE(lines.empty());
    std::wstring command = L"cmd.exe /c " + lines.substr(0, lines.find(L'\r'));
    if (example.batch) {
      std::ofstream(folder / L"switch.bat", std::ios::binary) << std::string(lines.begin(), lines.end());
      command = L"cmd.exe /c switch.bat";
    }
    const std::string out = run(command, folder);
    EXPECT_EQ(count(out, "Done!"), example.recursive ? 3u : 2u) << out;
    EXPECT_NE(out.find("two words.dat"), std::string::npos) << out;
    for (const fs::path& file : here) EXPECT_EQ(readFile(file), swapped) << file;
    for (const fs::path& file : backups) EXPECT_EQ(readFile(file), original) << file;
    EXPECT_EQ(readFile(below), example.recursive ? swapped : original);
  }
  fs::remove_all(folder);
}

// The test of the status in a batch file sees a failure, with its number.
TEST(ReadmeTxt, TheStatusTestSeesAFailure) {
  const fs::path folder = freshFolder(L"langswap readme status");
  const std::wstring lines = readmeExample("\"", "if %ERRORLEVEL%");
  ASSERT_NE(lines.find(L"ERRORLEVEL"), std::wstring::npos) << "no example with the test";
  std::ofstream(folder / L"status.bat", std::ios::binary) << std::string(lines.begin(), lines.end());
  const std::string out = run(L"cmd.exe /c status.bat", folder);
  EXPECT_NE(out.find("Failed with -3"), std::string::npos) << out;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace langswap::test
