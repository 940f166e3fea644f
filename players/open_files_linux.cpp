#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "players/open_files.hpp"

namespace langswap {

namespace {

using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;

bool isNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

std::set<std::string> filesOpenElsewhere() {
  std::set<std::string> open;
  const Listing processes(opendir("/proc"), &closedir);
  if (!processes) return open;
  const std::string self = std::to_string(getpid());
  const uid_t user = getuid();
  for (dirent* process; (process = readdir(processes.get())) != nullptr;) {
    if (!isNumber(process->d_name) || self == process->d_name) continue;
    const std::string folder = std::string("/proc/") + process->d_name;
    struct stat owner {};
    if (stat(folder.c_str(), &owner) != 0 || owner.st_uid != user) continue;
    // A process that ends meanwhile, or whose files this user may not see,
    // shows nothing.
    const Listing descriptors(opendir((folder + "/fd").c_str()), &closedir);
    if (!descriptors) continue;
    for (dirent* fd; (fd = readdir(descriptors.get())) != nullptr;) {
      if (!isNumber(fd->d_name)) continue;
      struct stat file {};
      if (fstatat(dirfd(descriptors.get()), fd->d_name, &file, 0) == 0 && S_ISREG(file.st_mode)) {
        open.insert(std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino));
      }
    }
  }
  return open;
}

}  // namespace langswap
