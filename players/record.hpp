// The record of each file's original flags, which the players' front ends
// keep for the user, outside the game's folder: the first time one of them
// meets a file, before it changes anything, it records the file's ten flags
// as its original. One record a folder, in the user's state folder
// ($XDG_STATE_HOME/langswap/records, %LOCALAPPDATA%\langswap\records), named
// by a hash of the folder's real path.
//
// Layout, every number little-endian:
//   8 bytes   kRecordMagic
//   4 bytes   the format's version, kRecordVersion
//   4 bytes   the CRC-32 of the 12 bytes before
//   then sections, one after another, each:
//     4 bytes   kSectionMark
//     4 bytes   its kind
//     4 bytes   its content's length, L; then L bytes of content
//     4 bytes   the CRC-32 of the section's bytes before it
// Kinds: kFolderSection, the folder's real path (a text); kExtensionSection,
// the extension of its game's text files (a text; absent: the files that
// hold the ten language blocks); kFileSection, one file: its name within the
// folder (a text), then 100 bytes, its ten flags as they were first met;
// kGameSection, 4 bytes: what a player last set the game in this folder to
// (its files in this folder and every folder below it): 0 for its original,
// else the language, 1 to 9;
// kEndSection, last, 4 bytes: how many sections stand before it, so that a
// record cut short at a section's end is not taken for a whole one.
// A text is 4 bytes, its length in characters, then its characters (a byte
// each on POSIX, UTF-16LE on Windows). A section of a kind this version
// does not know is kept as it is and written back with the record, so that
// what a later version adds survives this one. A damaged section costs only
// itself: the reader finds the next section by its mark.
//
// The record of the first format (kFirstRecordMagic, at the hash with
// ".record") is read and carried over to this one, under its own name; it is
// never written again, so a langswap of that format never meets this one.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/file.hpp"
#include "engine/folder.hpp"
#include "patch/flags.hpp"

namespace langswap {

inline constexpr std::string_view kRecordMagic = "LSRECORD";
inline constexpr std::uint32_t kRecordVersion = 2;
inline constexpr std::string_view kSectionMark = "LSE2";
inline constexpr std::uint32_t kFolderSection = 1;
inline constexpr std::uint32_t kExtensionSection = 2;
inline constexpr std::uint32_t kFileSection = 3;
inline constexpr std::uint32_t kEndSection = 4;
inline constexpr std::uint32_t kGameSection = 5;
inline constexpr std::string_view kFirstRecordMagic = "LSREC001";

struct Record {
  Path folder;     // its real path
  Path extension;  // of its game's text files, as a player chose it (".dat"), or none
  std::map<Path, FlagTable> files;  // by name within the folder: its original flags
  // What a player last set the game in this folder to: 0, its original; a
  // language, 1 to 9; none where no player has.
  std::optional<std::uint32_t> lastSet;
  // Sections of kinds this version does not know, whole, as they were read.
  std::vector<std::vector<std::uint8_t>> kept;

  // The original flags of the file named `name`, or null where none is
  // recorded.
  const FlagTable* find(const Path& name) const;
};

std::vector<std::uint8_t> encodeRecord(const Record& record);

struct DecodedRecord {
  Record record;  // every section that was whole
  std::uint32_t version = kRecordVersion;
  std::size_t damaged = 0;  // stretches of bytes that failed their checks, each passed over
};

// What `bytes` hold of a record: nothing where they do not begin with
// kRecordMagic; else each section that is whole and well formed, and how
// many stretches were not. A header that fails its check counts as one.
std::optional<DecodedRecord> decodeRecord(const std::uint8_t* bytes, std::size_t size);

// The record of the first format in `bytes`, or nothing where it is not
// whole: a wrong magic, a length past its end, a CRC-32 that fails.
std::optional<Record> decodeFirstRecord(const std::uint8_t* bytes, std::size_t size);

// The file of the record of the folder whose real path is `folder`, in the
// records' folder `records`; with `first`, that of the first format.
Path recordPathOf(const Path& records, const Path& folder, bool first = false);

// A folder's record on the disk, locked against other front ends while it
// lives.
class RecordFile {
 public:
  enum class Opened {
    kNew,         // none yet
    kRead,        // read and whole (or carried over from the first format)
    kDamaged,     // some of it failed its checks, or it is another folder's: what is
                  // whole is used, and nothing is written over it
    kUnreadable,  // something stands at its name that cannot be read: a link, a file
                  // this user may not read
    kNewer,       // written by a newer langswap: what this one knows of it is used, and
                  // nothing is written over it
    kBusy,        // another front end held it all the wait
    kNoPlace,     // no user's folder to keep it in
  };

  // Locks and reads the record of the folder whose real path is `folder`,
  // waiting at most `wait` for another front end to let go of it.
  explicit RecordFile(const Path& folder, std::chrono::milliseconds wait = kLockWait);
  Opened opened() const { return opened_; }
  Record& record() { return record_; }
  // Whether save() may write it: none yet, or read whole.
  bool writable() const { return opened_ == Opened::kNew || opened_ == Opened::kRead; }
  // The file that was read, or that is damaged or unreadable.
  const Path& path() const { return shown_; }
  // Read from the first format: to be saved in this one.
  bool carried() const { return carried_; }
  // The user's folder of records; empty for kNoPlace.
  const Path& records() const { return records_; }

  // Writes the record whole in place of the one before: a new file, synced,
  // put in its place, and its folder synced. False, with the one before
  // untouched, when it cannot or may not (not writable()).
  bool save();

 private:
  Path path_;   // where save() writes
  Path shown_;  // see path()
  Path records_;
  Descriptor lock_;
  Opened opened_ = Opened::kNew;
  bool carried_ = false;
  Record record_;
};

// The folder of the game that a player set last, as the records in
// `records` keep it (the one of them written last that holds a
// Record::lastSet), or nothing where none does.
std::optional<Path> lastSetGame(const Path& records);

// Where else a file's original may be recorded: the records of the other
// folders, read once, for a game that was moved, renamed, copied or mounted
// elsewhere. A file is recognised by its name and by its set of ten flags,
// which switches only ever rearrange.
class OtherRecords {
 public:
  // Reads every record in `records`.
  explicit OtherRecords(const Path& records);

  struct Match {
    Path folder;  // whose record holds it
    FlagTable original;
  };
  // The originals recorded for a file named `name` whose flags are an
  // arrangement of `flags`, but in the records of the folder `except` (at
  // its names, or holding its path): one a different original, folder by
  // folder.
  std::vector<Match> matching(const Path& name, const FlagTable& flags, const Path& except) const;

 private:
  struct Entry {
    Path record;  // the file's name, in the records' folder
    Path folder;
    FlagTable original;
  };
  std::map<std::pair<Path, FlagTable>, std::vector<Entry>> byFingerprint_;
};

}  // namespace langswap
