#include "testsupport/files.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace langswap::test {

namespace fs = std::filesystem;

HeldFile::HeldFile(const fs::path& path) {
#if defined(_WIN32)
  handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
#else
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &whole), 0);
#endif
}

HeldFile::~HeldFile() {
#if defined(_WIN32)
  CloseHandle(handle_);
#else
  close(fd_);
#endif
}

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<fs::path> recordsIn(const fs::path& state) {
  std::vector<fs::path> records;
  std::error_code none;
  for (const auto& entry : fs::directory_iterator(state / "langswap" / "records", none)) {
    if (entry.path().extension() == ".lsrecord") records.push_back(entry.path());
  }
  std::sort(records.begin(), records.end());
  return records;
}

TestFolder::TestFolder(const std::string& kind) {
  const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
  path_ = fs::temp_directory_path() / ("langswap-" + kind + "-" + std::to_string(tests.random_seed()) + "-" +
                                       tests.current_test_info()->name());
  fs::remove_all(path_);
  fs::create_directories(path_);
#if defined(_WIN32)
  // Windows' own LOCALAPPDATA always exists, and the engine makes only the
  // folders below it.
  fs::create_directories(path_ / "state");
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  localAppData_ = local == nullptr ? L"" : local;
  _wputenv_s(L"LOCALAPPDATA", (path_ / "state").c_str());
#else
  setenv("XDG_STATE_HOME", (path_ / "state").c_str(), 1);
#endif
}

TestFolder::~TestFolder() {
#if defined(_WIN32)
  _wputenv_s(L"LOCALAPPDATA", localAppData_.c_str());
#endif
  std::error_code ignored;  // a folder left behind fails no test
  fs::remove_all(path_, ignored);
}

}  // namespace langswap::test
