// Files for the tests: their bytes read and written whole, and a folder of
// the running test's own in which the user's state folder lies.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/images.hpp"

namespace langswap::test {

// Empty where the file cannot be read.
Bytes readBytes(const std::filesystem::path& path);

void writeBytes(const std::filesystem::path& path, const Bytes& bytes);

// A new, empty temporary folder named for `kind` and the running test, with
// the user's state folder (XDG_STATE_HOME, or LOCALAPPDATA on Windows) at
// its "state"; both are removed, and LOCALAPPDATA is the user's own again,
// when it goes.
// The records of originals that the players' front ends keep in the user's
// state folder `state` ($XDG_STATE_HOME, LOCALAPPDATA): their files, in the
// order of their names; none where there is no such folder.
std::vector<std::filesystem::path> recordsIn(const std::filesystem::path& state);

// Holds a file as a game does while it lives: with a lock of its open file
// (not a process's lock, which the engine's closing of the file in this same
// process would drop), or on Windows open without sharing its writing.
class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
#if defined(_WIN32)
  void* handle_;
#else
  int fd_;
#endif
};

class TestFolder {
 public:
  explicit TestFolder(const std::string& kind);
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
#if defined(_WIN32)
  std::wstring localAppData_;
#endif
};

}  // namespace langswap::test
