/*
 * Joins and splits paths as plain text, without asking the system, and builds on that and the
 * platform's calls a list of a folder's files and a lock file that stands in for a lock on the
 * file itself.
 */
#include "engine/folder.hpp"

#include <utility>

namespace langswap {

std::optional<std::vector<Path>> filesIn(const PathChar* folder) {
  std::optional<std::vector<Entry>> entries = entriesIn(folder);
  if (!entries) return std::nullopt;
  std::vector<Path> files;
  for (Entry& entry : *entries) {
    if (!entry.folder) files.push_back(std::move(entry.name));
  }
  return files;
}

Path fileIn(const Path& folder, const Path& name) {
  // An empty folder has no last character to look at, so it is tested first.
  const bool ends = !folder.empty() && kSeparators.find(folder.back()) != kSeparators.npos;
  return ends ? folder + name : folder + kSeparators.front() + name;
}

Path fileIn(const Path& folder, std::string_view name) {
  Path ascii;
  for (const char c : name) ascii += static_cast<PathChar>(c);
  return fileIn(folder, ascii);
}

Path lastPartOf(const Path& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == Path::npos ? path : path.substr(separator + 1);
}

Path withoutEndSeparators(Path path) {
  // Stopping at one character keeps "/" whole, and "//" becomes "/".
  while (path.size() > 1 && kSeparators.find(path.back()) != kSeparators.npos) {
    if (path.size() == 3 && path[1] == PathChar(':')) break;  // C:\ is a root
    path.pop_back();
  }
  return path;
}

Path folderPartOf(const Path& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  if (separator == Path::npos) return Path(1, PathChar('.'));
  const Path folder = path.substr(0, separator);
  // "/a" leaves an empty folder and "C:\a" leaves "C:", which Windows takes as the drive's current
  // folder: both keep their separator.
  return folder.empty() || folder.back() == PathChar(':') ? path.substr(0, separator + 1) : folder;
}

Locking lockOfOurOwn(int fd, std::chrono::milliseconds wait, Descriptor& lock) {
  const std::optional<FileIdentity> identity = identityOf(fd);
  const Path folder = userFolder(UserFolder::kRuntime, "locks", true);
  if (!identity || folder.empty()) return Locking::kFailed;
  // Never removed: a lock file that one run removed while another waited on
  // it would let a third take a lock of its own beside the second's.
  lock = openOrCreate(fileIn(folder, identity->key + ".lock").c_str());
  if (!lock) return Locking::kFailed;
  const Locking locking = lockFile(lock.get(), wait);
  // There is no further lock to fall back on. `lock` stays open even after kInUse, so only kLocked
  // means it is held.
  return locking == Locking::kCannotLock ? Locking::kFailed : locking;
}

}  // namespace langswap
