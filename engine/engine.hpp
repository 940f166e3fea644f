// The file cycle: switching one text file's language in place, as one call
// that every front end makes. What it promises, and what each outcome
// leaves; how it keeps those promises is the engine's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/path.hpp"
#include "patch/flags.hpp"

namespace langswap {

// How a run ended. Every outcome but kDone and kCannotRestore leaves the
// file's bytes as they were; those refused before the first write leave its
// blocks, its times and the disk's free space as they were too.
enum class Outcome {
  kDone,            // the flags written, synced to storage, and the file closed
  kCannotOpen,      // the file cannot be opened for reading and writing (see OpenFailure)
  kCannotLock,      // the system could not say whether another program holds the file
  kInUse,           // another program held a lock on the file all the wait (or, at once, on a
                    // file that the folder's batch journal names with it)
  kForeignJournal,  // a journal beside the file that another user's run left: only theirs may use it
  kLinkedJournal,   // a journal with more than one name, which no run trusts
  kOutOfMemory,     // no memory for a piece of the file, for the bytes the writes replace, or for a journal
  kCannotRead,      // the file is not a regular file of less than 4 GiB, cannot be read whole, or
                    // changed while the run read it; or a journal beside it cannot be read
  kNoChain,         // the ten language blocks do not lie within the file
  kCannotWrite,     // refused before the first write (the file-size limit, no room on the
                    // disk), or a write, the sync or the close failed and every byte written
                    // was put back: the file is as it was
  kTooManyOpen,     // refused before the first write for want of a descriptor: too many files
                    // are open, in the process or the system; the file is as it was
  kCannotRestore,   // a write failed and so did putting some bytes back, or a file that a run
                    // left torn could not be put right: the file may be half switched, and its
                    // journal stays for the next run
  kFlagCopies,      // asked to write the two blocks' flags alone (Options::headsOnly), the
                    // exchange would write copies of them elsewhere too: nothing is written
  kNotAsRead,       // asked for a file whose flags are Options::expect, it holds others now
                    // (another program changed it, or put another file at its name): nothing
                    // is written
};

// Why a file could not be opened.
enum class OpenFailure {
  kNone,
  kMissing,   // no file at the path
  kFolder,    // a folder
  kDenied,    // read-only, or in a folder that the user may not change
  kHeldOpen,  // another program has it open and shares no writing (Windows)
  kTooManyOpen,  // too many files are open, in the process or the system
  kOther,
};

struct Report {
  Outcome outcome = Outcome::kDone;
  OpenFailure openFailure = OpenFailure::kNone;  // for kCannotOpen
  // A run that was cut short had left the file torn, and this run put its
  // bytes back before it went on.
  bool putRight = false;
  std::string journalOwner;  // for kForeignJournal: the user whose run left it
};

// How long a run waits for another program to let go of the file: long
// enough for a run of ours on the same file to finish, short enough that a
// program that keeps the file locked gets an answer rather than a hang.
inline constexpr std::chrono::milliseconds kLockWait{10'000};

// What the process's signals may do to a run once it begins to write:
// nothing until the process ends (a console tool, which reports after the
// run), or nothing until the run returns (a front end that runs many).
enum class Holding { kUntilExit, kWhileWriting };

// The two moments at which a test may look at a run or change its file.
enum class Step { kBeforeScan, kAfterScan };

struct Options {
  std::chrono::milliseconds lockWait = kLockWait;
  Holding holding = Holding::kUntilExit;
  // Refuse (kFlagCopies) a file where the exchange would write anything but
  // the flags of block 0 and of the language's block: a file whose copies of
  // its flags take part in the exchange is not simply swapped, and a front
  // end that promises to bring a file back to its original could not.
  bool headsOnly = false;
  // Change only a file whose ten flags are these, as read under the run's
  // lock (kNotAsRead otherwise): a front end that decided on a switch from
  // an earlier look at the file never applies it to another state of it.
  std::optional<FlagTable> expect;
  std::function<void(Step)> atStep;  // for the tests
};

// Swaps the flag of block 0 of the file at `path` with the flag of block
// `language` (1 to 9), by the exchange scan of swapFlags, writing only the
// bytes that change. It either completes (kDone: the bytes are on storage)
// or leaves the file as the outcome says. Runs on the same file take turns,
// and a run that was cut short, by a kill or a power cut, is put right by
// the next run on the file, whatever name that run reaches it by.
Report switchLanguage(const PathChar* path, int language, const Options& options = {});

// Writes `flag` over the flag of block `block` (0 to 9) of the file at
// `path`, and nothing else, by the same cycle as switchLanguage: for a front
// end that puts back a flag which a switch cut short between its two writes
// lost, where no journal could be kept. With Options::expect, only where the
// file's flags are those.
Report putFlag(const PathChar* path, int block, const Flag& flag, const Options& options = {});

// Writes the flags `target` (an arrangement of the file's ten flags) over
// the block heads of the file at `path`, and nothing else, in one run of the
// cycle of switchLanguage: one turn, one journal, one sync. It leaves the
// bytes that switchLanguage's switches from the file's flags to `target`
// (switchesTo) leave, each with Options::headsOnly, and only where every one
// of them would write the two heads alone (kFlagCopies otherwise, nothing
// written), whatever Options::headsOnly says: for a front end that changes a
// file's language at one sync however many switches the change takes. kDone
// without a write where the file holds `target` already; kNotAsRead where its
// flags are not an arrangement of `target`'s.
Report arrangeFlags(const PathChar* path, const FlagTable& target, const Options& options = {});

// One file of arrangeFlagsTogether: its path, the flags it is to hold, and
// the flags it must hold now (as Options::expect).
struct Arrangement {
  const PathChar* path = nullptr;
  FlagTable target{};
  FlagTable expect{};
};

// How many files arrangeFlagsTogether holds at once: a descriptor of each
// and a second one for its undo, well within the 1,024 a process has by
// default.
inline constexpr std::size_t kTogether = 256;

// arrangeFlags for each of `files`, its report into the same place of
// `reports`, with Options::expect each file's own: for a front end that
// changes many files of one folder at one sync a file. Up to kTogether at a
// time are held, each from its check to its write, fewer where the
// descriptors run short (one left without a second descriptor for its undo
// goes by its own run once the others are closed); those of the folder of
// the first, each with one name, are written under one batch journal
// (engine/batch_journal.hpp), made and synced with its folder once before
// the first write and removed once every one is synced; any other (more
// than one name, another folder, changes no entry holds, or where the batch
// journal cannot be made) by its own run, with its own journals. A cut-short
// batch leaves each file untouched, finished or torn, and the next run on
// any of them, through any name of the folder, puts every one right. One
// changed by another program between its check and the piece's write is
// not written (kNotAsRead). `more`, where given, is asked before each file
// is begun: false, and that file and those after it are not (the ones begun
// are finished). Returns how many were begun, whose reports are filled.
std::size_t arrangeFlagsTogether(std::span<const Arrangement> files, const Options& options, std::span<Report> reports,
                                 const std::function<bool()>& more = {});

// Reads the ten flags of the file at `path` into `flags`, taking its turn
// and putting it right first as switchLanguage does, and changes nothing
// else. kDone, or the outcome that ended it before the flags were read.
Report readFlags(const PathChar* path, FlagTable& flags, const Options& options = {});

}  // namespace langswap
