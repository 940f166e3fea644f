// The journal on the disk: written and synced, with its folder, before a
// run's first write; removed once the file holds all of the run's bytes, or
// all of its originals again; and, when a run died in between, found by the
// next run, which puts the file right. The platform's few operations are in
// journal_posix.cpp and journal_windows.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "app/arguments.hpp"
#include "app/file.hpp"
#include "app/journal.hpp"
#include "app/outcomes.hpp"
#include "app/plan.hpp"

namespace langswap {

struct Journal {
  JournalPath path;
  bool made = false;  // written whole and synced: the run's writes are covered
};

// Writes the journal for the run that will write `news` over the plan's
// spans of the file of `length` bytes at `path`, which hold `originals` now
// (each one span after another), and syncs it and its folder. Where none
// can be made (a folder that cannot be written, a full disk, no memory for
// it) nothing of it is left, and the run goes on without, as `made` says.
Journal writeJournal(const ArgChar* path, std::uint32_t length, const Plan& plan,
                     const std::uint8_t* originals, const std::uint8_t* news);

// Removes a journal that writeJournal made.
void removeJournal(const Journal& journal);

// Looks for the journal of the file at `path`, open and locked as `fd` and
// not yet read through its stream, and puts the file right after a run that died while it
// wrote: where the journal shows some of the run's bytes written and some
// not, it writes the originals back and syncs them. A journal that is not
// whole, or not of this file as it is now, is removed with the file left
// alone; one that is not a regular file, or not the run's user's or the
// file's owner's, is never trusted. Returns kDone when the run may go on;
// kUnableToRestore when the originals could not be written back (the journal
// stays for the next run), kUnableToRead or kOutOfMemory when the journal or
// the file could not be read, with the file untouched.
Outcome putRight(int fd, const ArgChar* path);

// The platform's operations.

// Where the journal of the file at `path` lies (on Windows `path` is first
// made full, as the file is opened).
JournalPath journalPlaceOf(const ArgChar* path);

enum class Found { kNone, kUntrusted, kUnreadable, kFound };
struct FoundJournal {
  Found found = Found::kNone;
  Descriptor fd{-1};        // open for reading when found
  std::uint64_t size = 0;
};

// Opens the journal at `path` for reading, never through a symbolic link:
// kFound only for a regular file with a single name whose owner is the run's
// user or the owner of the file open as `fileFd` (POSIX).
FoundJournal openJournal(const ArgChar* path, int fileFd);

// Creates the journal at `path`, new (never over an existing file or through
// a link), hidden, for reading and writing. Invalid when it cannot.
Descriptor createJournal(const ArgChar* path);

// Waits until the names in `folder` are on storage, where the system can.
bool syncFolder(const ArgChar* folder);

// Removes the name `path`.
bool deleteJournal(const ArgChar* path);

// The length of the file open as `fd`, where it has one of less than 4 GiB.
std::optional<std::uint32_t> lengthOf(int fd);

}  // namespace langswap
