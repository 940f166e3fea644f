#include "engine/folder.hpp"

namespace langswap {

Path fileIn(const Path& folder, std::string_view name) {
  Path path = folder + kSeparators.front();
  for (const char c : name) path += static_cast<PathChar>(c);
  return path;
}

Path folderPartOf(const Path& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  if (separator == Path::npos) return Path(1, PathChar('.'));
  const Path folder = path.substr(0, separator);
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
  return locking == Locking::kCannotLock ? Locking::kFailed : locking;
}

}  // namespace langswap
