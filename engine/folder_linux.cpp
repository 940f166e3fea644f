#include "engine/folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace langswap {

const std::basic_string_view<char> kSeparators = "/";

Path realPathOf(const char* path, int) { return realPathOf(path); }

Path realPathOf(const char* path) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path, nullptr), &std::free);
  if (real) return Path(real.get());
  if (path[0] == '/') return Path(path);
  const std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
  return here ? Path(here.get()) + "/" + path : Path(path);
}

bool isFolder(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::vector<Entry>> entriesIn(const char* folder) {
  // Closing a folder that was only read loses nothing.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder), &closedir);
  if (!listing) return std::nullopt;
  std::vector<Entry> entries;
  const int at = dirfd(listing.get());
  for (dirent* entry; (entry = readdir(listing.get())) != nullptr;) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      entries.push_back({Path(name), true});
    } else if (S_ISREG(info.st_mode) ||
               (S_ISLNK(info.st_mode) && fstatat(at, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))) {
      entries.push_back({Path(name), false});
    }
  }
  return entries;
}

Descriptor openToRead(const char* path) {
  return Descriptor(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

std::optional<FileIdentity> identityOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino),
                      static_cast<std::uint32_t>(info.st_nlink)};
}

namespace {

// The name of the user `uid` in /etc/passwd, else the number: a static
// executable does not load the system's name services.
std::string userName(uid_t uid) {
  std::string passwd;
  if (const Descriptor fd(open("/etc/passwd", O_RDONLY | O_CLOEXEC)); fd) {
    char chunk[4096];
    for (ssize_t got; (got = read(fd.get(), chunk, sizeof chunk)) > 0;) {
      passwd.append(chunk, static_cast<std::size_t>(got));
    }
  }
  const std::string number = std::to_string(uid);
  for (std::size_t at = 0; at < passwd.size();) {
    const std::size_t end = std::min(passwd.find('\n', at), passwd.size());
    const std::string_view line(passwd.data() + at, end - at);
    at = end + 1;
    // name:password:uid:...
    const std::size_t name = line.find(':');
    const std::size_t password = line.find(':', name == line.npos ? name : name + 1);
    if (password == line.npos) continue;
    const std::size_t uidEnd = line.find(':', password + 1);
    if (line.substr(password + 1, uidEnd - password - 1) == number) return std::string(line.substr(0, name));
  }
  return number;
}

FoundName foreignFile(uid_t owner) {
  FoundName found(Found::kForeign);
  found.owner = userName(owner);
  return found;
}

}  // namespace

FoundName findJournal(const char* path, int fileFd) {
  struct stat file {};
  if (fstat(fileFd, &file) != 0) return Found::kUnreadable;
  // Another user's file at the name could make the run write their bytes
  // into a file that they cannot write themselves; and a run of a user who
  // may not read it cannot tell a journal from anything else.
  const auto foreign = [&file](const struct stat& info) {
    return info.st_uid != geteuid() && info.st_uid != file.st_uid;
  };
  // Non-blocking: a FIFO planted at the name must not hold the run up.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:  // no name, or a name too long for the system, which cannot be a journal
      case ENAMETOOLONG:
      case ENOTDIR:
        return {};
      case ELOOP:  // a symbolic link
      case ENXIO:  // a socket
        return Found::kNoFile;
      case EMFILE:
      case ENFILE:
        return Found::kTooManyOpen;
      case EACCES: {
        // A folder on the way that this user may not look into (another
        // user's home, which sudo may leave in HOME) holds no journal that a
        // run of this user made.
        struct stat info {};
        if (lstat(path, &info) != 0) return errno == EACCES ? Found::kNothing : Found::kUnreadable;
        if (!S_ISREG(info.st_mode)) return Found::kNoFile;
        if (foreign(info)) return foreignFile(info.st_uid);
        return Found::kUnreadable;
      }
      default:
        return Found::kUnreadable;
    }
  }
  Descriptor journal(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) return Found::kUnreadable;
  if (!S_ISREG(info.st_mode)) return Found::kNoFile;
  if (foreign(info)) return foreignFile(info.st_uid);
  // A second name of a journal is one that no run of ours made.
  if (info.st_nlink != 1) return Found::kLinked;
  FoundName found(Found::kRegularFile);
  found.fd = std::move(journal);
  found.size = static_cast<std::uint64_t>(info.st_size);
  return found;
}

Descriptor createNew(const char* path) {
  return Descriptor(open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

Descriptor openOrCreate(const char* path) {
  return Descriptor(open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool replaceName(const char* from, const char* to) { return rename(from, to) == 0; }

bool syncFolder(const char* folder) {
  const Descriptor fd(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && fsync(fd.get()) == 0;
}

bool deleteName(const char* path) { return unlink(path) == 0; }

Path userFolder(UserFolder kind, std::string_view sub, bool make) {
  // The XDG base directories: only an absolute path counts.
  const auto absolute = [](const char* name) -> Path {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? Path(value) : Path();
  };
  Path base = kind == UserFolder::kRuntime ? absolute("XDG_RUNTIME_DIR") : Path();
  if (base.empty()) base = absolute("XDG_STATE_HOME");
  if (base.empty()) {
    const Path home = absolute("HOME");
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  const Path folder = base + "/langswap/" + Path(sub);
  if (make) {
    // Each missing folder on the way, for the user alone; and the folder it
    // is made in synced, as its new name is on storage only then: without
    // it a power cut could take a folder away with the synced files in it.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
      const Path part = folder.substr(0, end);
      if (mkdir(part.c_str(), 0700) == 0) {
        static_cast<void>(syncFolder(folderPartOf(part).c_str()));
      } else if (errno != EEXIST) {
        return {};
      }
      if (end == Path::npos) break;
    }
  }
  return folder;
}

}  // namespace langswap
