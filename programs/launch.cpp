/*
 * Keeps the launcher's log: launchLogPath gives its path, or an empty one, and appendToLog writes
 * at the end found from the file's stamp.
 */
#include "programs/launch.hpp"

#include "engine/file.hpp"

namespace langswap {

Path launchLogPath() {
  const Path folder = userFolder(UserFolder::kState, "", true);
  return folder.empty() ? Path() : fileIn(folder, std::string_view("launch.log"));
}

bool appendToLog(const Path& log, std::string_view text, std::uint32_t bound) {
  Descriptor fd = openOrCreate(log.c_str());
  if (!fd) return false;
  std::optional<FileStamp> stamp = stampOf(fd.get());
  // Checked before writing, so a log of exactly `bound` bytes still takes one more text.
  if (stamp && stamp->length > bound) {
    // A new log in its place; the one before kept once, under ".old".
    const Path aside = log + Path(1, PathChar('.')) + Path{'o', 'l', 'd'};
    fd = Descriptor();
    if (!replaceName(log.c_str(), aside.c_str())) return false;
    fd = openOrCreate(log.c_str());
    if (!fd) return false;
    // Stamped anew, since the old length would place the text past the new file's end.
    stamp = stampOf(fd.get());
  }
  if (!stamp) return false;
  const auto size = static_cast<std::uint32_t>(text.size());
  return writeAt(fd.get(), stamp->length, reinterpret_cast<const std::uint8_t*>(text.data()), size) == size;
}

}  // namespace langswap
