// What Windows players run: the batch files that they drop the game's files
// on, run as Explorer runs them (cmd /c ""<batch file>" "<file>" ...", every
// name that holds a space in quotes), and the examples of README.txt.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

// Runs `command` in `folder` and returns what it printed; its standard input
// is empty.
std::string run(std::wstring command, const fs::path& folder = fs::current_path()) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return "no pipe";
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.c_str(), &startup, &process);
  CloseHandle(write);
  CloseHandle(nothing);
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (started && ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(read);
  if (!started) return "not started";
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

// Dropped on the French batch file, every file is switched, names with
// spaces, Hangul, &, ! and ^ alike; dropped again, switched back. (A name with
// % passes too on Windows, where cmd does not read again what it put in for
// %1; Wine's cmd drops the %, and so cannot show it.)
TEST(DropFiles, TheBatchFileSwitchesEveryFileDroppedOnIt) {
  const fs::path batch = buildFolder() / L"langswap - French (fr) - drop files here.bat";
  ASSERT_TRUE(fs::exists(batch)) << batch;
  const fs::path folder = freshFolder(L"langswap drop test");
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 2);
  const std::vector<fs::path> files = {folder / L"two words.dat", folder / L"\uD55C\uAD6D\uC5B4.dat",
                                       folder / L"a & b ^!.dat"};
  std::wstring command = L"cmd.exe /c \"\"" + batch.wstring() + L"\"";
  for (const fs::path& file : files) {
    writeFile(file, original);
    command += L" \"" + file.wstring() + L"\"";
  }
  command += L"\"";
  for (const Bytes* expected : {&swapped, &original}) {
    const std::string out = run(command);
    EXPECT_EQ(count(out, "Done!"), files.size()) << out;
    EXPECT_NE(out.find("two words.dat"), std::string::npos) << out;
    EXPECT_NE(out.find("a & b ^!.dat"), std::string::npos) << out;
    for (const fs::path& file : files) EXPECT_EQ(readFile(file), *expected) << file;
  }
  fs::remove_all(folder);
}

// The example of README.txt whose first line starts with `start` and which
// holds `holding`: its indented lines as they stand, each ended by CR LF,
// with the build's langswap.exe in place of C:\Tools\langswap\langswap.exe.
std::wstring readmeExample(const std::string& start, const std::string& holding = "") {
  std::ifstream in(LANGSWAP_SOURCE_DIR "/dist/README.txt.in");
  const std::string tool = R"(C:\Tools\langswap\langswap.exe)";
  const std::string built = (buildFolder() / L"langswap.exe").string();  // ASCII in the tests
  std::string example;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("    ")) {
      if (example.starts_with(start) && example.find(holding) != std::string::npos) break;
      example.clear();
      continue;
    }
    if (const auto at = line.find(tool); at != std::string::npos) line.replace(at, tool.size(), built);
    example += line.substr(4) + "\r\n";
  }
  return std::wstring(example.begin(), example.end());
}

// The console's loops over a folder, with and without the folders below it,
// and the batch file of one's own: every text file is switched.
TEST(ReadmeTxt, TheFolderExamplesSwitchEveryFile) {
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 2);
  const fs::path folder = freshFolder(L"langswap readme test");
  const std::vector<fs::path> here = {folder / L"one.dat", folder / L"two words.dat"};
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
