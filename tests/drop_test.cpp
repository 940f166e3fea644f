// The batch files that Windows players drop the game's files on, run as
// Explorer runs them: cmd /c ""<batch file>" "<file>" ...", every name that
// holds a space in quotes.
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

// Runs `command` and returns what it printed; its standard input is empty.
std::string run(std::wstring command) {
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
                                      nullptr, &startup, &process);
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

// Dropped on the French batch file, every file is switched, names with
// spaces, Hangul, &, ! and ^ alike; dropped again, switched back. (A name with
// % passes too on Windows, where cmd does not read again what it put in for
// %1; Wine's cmd drops the %, and so cannot show it.)
TEST(DropFiles, TheBatchFileSwitchesEveryFileDroppedOnIt) {
  const fs::path batch = buildFolder() / L"langswap - French (fr) - drop files here.bat";
  ASSERT_TRUE(fs::exists(batch)) << batch;
  const fs::path folder = fs::temp_directory_path() / L"langswap drop test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes swapped = swapHeads(original, blocks, 2);
  const std::vector<fs::path> files = {folder / L"two words.dat", folder / L"\uD55C\uAD6D\uC5B4.dat",
                                       folder / L"a & b ^!.dat"};
  std::wstring command = L"cmd.exe /c \"\"" + batch.wstring() + L"\"";
  for (const fs::path& file : files) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
    command += L" \"" + file.wstring() + L"\"";
  }
  command += L"\"";
  for (const Bytes* expected : {&swapped, &original}) {
    const std::string out = run(command);
    std::size_t done = 0;
    for (auto at = out.find("Done!"); at != std::string::npos; at = out.find("Done!", at + 1)) ++done;
    EXPECT_EQ(done, files.size()) << out;
    EXPECT_NE(out.find("two words.dat"), std::string::npos) << out;
    EXPECT_NE(out.find("a & b ^!.dat"), std::string::npos) << out;
    for (const fs::path& file : files) EXPECT_EQ(readFile(file), *expected) << file;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace langswap::test
