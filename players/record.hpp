// The record of each file's original flags, which the players' front ends
// keep for the user, outside the game's folder: the first time one of them
// meets a file, before it changes anything, it records the file's ten flags
// as its original. One record a folder, in the user's state folder
// ($XDG_STATE_HOME/langswap/records, %LOCALAPPDATA%\langswap\records).
//
// Layout, every number little-endian:
//   8 bytes   kRecordMagic
//   4 bytes   the folder's path, P characters; then P characters
//             (a byte each on POSIX, UTF-16LE on Windows)
//   4 bytes   the extension of its game's text files, E characters; then
//             E characters, the same way (none: the files that hold the
//             ten language blocks)
//   4 bytes   the number of files, n; then for each:
//             4 bytes, its name's length, N characters; N characters
//             100 bytes, its ten flags as they were first met
//   4 bytes   the CRC-32 of every byte before it
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/file.hpp"
#include "engine/folder.hpp"
#include "patch/flags.hpp"

namespace langswap {

inline constexpr std::string_view kRecordMagic = "LSREC001";

struct RecordedFile {
  Path name;  // within the folder
  FlagTable original;
};

struct Record {
  Path folder;     // its real path
  Path extension;  // of its game's text files, as a player chose it (".dat"), or none
  std::vector<RecordedFile> files;

  // The original flags of the file named `name`, or null where none is
  // recorded.
  const FlagTable* find(const Path& name) const;
  // Leaves out the file named `name`.
  void forget(const Path& name);
};

std::vector<std::uint8_t> encodeRecord(const Record& record);

// The record in `bytes`, or nothing where it is not whole: a wrong magic, a
// length past its end, a CRC-32 that fails.
std::optional<Record> decodeRecord(const std::uint8_t* bytes, std::size_t size);

// A folder's record on the disk, locked against other front ends while it
// lives.
class RecordFile {
 public:
  enum class Opened {
    kNew,      // none yet
    kRead,     // read and whole
    kCorrupt,  // torn or changed: ignored, and written anew
    kBusy,     // another front end held it all the wait
    kNoPlace,  // no user's folder to keep it in
  };

  // Locks and reads the record of the folder whose real path is `folder`,
  // waiting at most `wait` for another front end to let go of it.
  explicit RecordFile(const Path& folder, std::chrono::milliseconds wait = kLockWait);
  Opened opened() const { return opened_; }
  Record& record() { return record_; }

  // Writes the record whole in place of the one before: a new file, synced,
  // put in its place, and its folder synced. False, with the one before
  // untouched, when it cannot.
  bool save();

 private:
  Path path_;
  Path records_;
  Descriptor lock_;
  Opened opened_ = Opened::kNew;
  Record record_;
};

}  // namespace langswap
