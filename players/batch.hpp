// The players' engine: brings each of a batch of files to the language a
// player asks for, whatever state it is in, or back to its original, or
// only says which language each is in; never a toggle. Each file's move is
// a run of the file cycle (engine/engine.hpp), the files of a folder taken
// together under one journal (arrangeFlagsTogether), and each file's
// original flags are in the user's record (record.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/folder.hpp"
#include "players/state.hpp"

namespace langswap {

struct Goal {
  enum Kind { kLanguage, kOriginal, kStatus };
  Kind kind = kStatus;
  int language = 0;  // 1 to 9, for kLanguage
};

// The goal that a word of the command line or a menu names: a language tag,
// "original" or "status".
std::optional<Goal> goalOf(std::string_view word);

// Why a file is not in the state asked for.
enum class Failure {
  kNone,
  kHeldOpen,       // another program has it open or locked: the game, most likely
  kDenied,         // read-only, or in a folder that the user may not change
  kMissing,
  kFolder,
  kNotGameFile,    // it does not hold ten language blocks
  kUnreadable,     // a regular file of less than 4 GiB that can be read whole, it is not
  kNoMemory,
  kTooManyOpen,    // too many files are open, in langswap or in the system
  kNotWritten,     // a write failed, and the file is as it was
  kHalfWritten,    // a write failed, and so did the undo: the journal stays for the next run
  kForeignJournal, // another user's run was cut short on it
  kLinkedJournal,
  kFlagCopies,     // copies of its flags elsewhere would change too: it is not switched
  kUnexpected,     // a switch left other flags than it should: another program changed it meanwhile
  kRecordBusy,     // another front end is working on its folder
  kNoRecord,       // its original could not be recorded
  kRecordDamaged,  // its folder's record is damaged, unreadable or newer, and holds nothing
                   // for it: its language is not known, and it is left as it is
  kAmbiguous,      // records of other folders hold different originals for it
  kLostFlag,       // a run cut short where no journal was kept lost one of its flags
  kNotExplained,   // it holds flags that its record does not hold, and not as a game
                   // update would: its record is kept, and it is left as it is
  kOther,
};

// What became of one file.
struct FileResult {
  Path path;
  Path shown;  // where it lies in the game its folder stands for ("data/text/menu.dat"), as
               // its line names it; none: by its name
  std::optional<FileState> state;  // what it is in now; nothing where it cannot be read
  Failure failure = Failure::kNone;
  std::string journalOwner;          // for kForeignJournal
  bool switched = false;      // changed by this batch
  bool putRight = false;      // a run that was cut short had left it torn, and it was put right
  bool firstMet = false;      // its flags were recorded as its original now: first met, or
                              // another file since (a game update)
  bool flagPutBack = false;   // the flag that a cut-short run lost was put back
  Path foundIn;               // the folder whose record held its original, where it is not
                              // its own: the game was moved, renamed or copied
  bool givenTwice = false;  // by this name or another (a link), and set once
  // The result of the file given earlier in the batch under another name:
  // this one shares it.
  std::optional<std::size_t> sameAs;
};

// A folder's record that is not used as it stands, and kept as it is.
struct RecordNotice {
  enum Kind {
    kDamaged,     // some of it failed its checks, or it is another folder's
    kUnreadable,  // something at its name cannot be read
    kNewer,       // written by a newer langswap
  };
  Kind kind = kDamaged;
  Path folder;  // the game's
  Path file;    // the record's
};

struct BatchResult {
  std::vector<FileResult> files;
  std::vector<RecordNotice> records;
  bool stopped = false;  // asked to stop between two files
};

struct Hooks {
  // After each file: looked at (kStatus), or brought to the goal; while a
  // game's files are still looked for (window/model.hpp), with a total of 0.
  std::function<void(std::size_t done, std::size_t total)> progress;
  std::function<bool()> stop;  // asked between two files: stop there?
  std::function<void(const Path&)> switched;  // for the tests: after a file's last write
  // How long a folder's record may be held by another front end before its
  // files are given up.
  std::chrono::milliseconds recordWait = kLockWait;
};

// Brings every file of `paths` to `goal`: a file in another language goes
// back to its original first, then to the language; one already there is
// left alone. Each move is a run of the file cycle, the files of a folder
// that only their flags' arrangement moves together in pieces under one
// batch journal, each file from its check to its write under its lock;
// none waits for a file that another program holds, and switches only the flags that
// the batch read (a file changed or replaced since is met again as it is
// now); a sequence that fails leaves the file in the state its result names
// (its original, or the language before). A file met for the first time has
// its original looked for in the records of other folders (a game moved),
// else its flags recorded as its original, in the record of its folder,
// before anything changes; a record that cannot be trusted is never written
// over, and the files it knows nothing of are left as they are. A file given
// twice, by any names, is brought once: one result a path, a path given
// again counted once. kStatus reads, puts right where a run was cut short,
// and records; nothing else.
BatchResult runBatch(const std::vector<Path>& paths, Goal goal, const Hooks& hooks = {});

}  // namespace langswap
