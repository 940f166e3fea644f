// The journals on the disk: written and synced, with their folders, before a
// run's first write; removed once the file holds all of the run's bytes, or
// all of its originals again; and, when a run died in between, found by the
// next run, which puts the file right first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/changes.hpp"
#include "engine/engine.hpp"
#include "engine/journal.hpp"
#include "engine/path.hpp"

namespace langswap {

// Where the journals of a file lie: beside the file itself, its symbolic
// links followed; and, in the user's state folder under the file's
// identity, where a run through any name of a file with more than one name
// looks. A name is empty where there is no such place.
struct JournalPlaces {
  JournalPlace beside;
  JournalPlace byIdentity;
  bool moreNames = false;  // the file has more than one name: a run writes both
  // The batch journal of the folder that really holds the file
  // (batch_journal.hpp), and the file's name in it, which the journal names
  // it by.
  JournalPlace batch;
  std::basic_string<PathChar> name;
};

// The places of the journals of the file at `path`, open as `fd`.
JournalPlaces journalPlacesOf(const PathChar* path, int fd);

// The journals that a run made: whole, synced, and their folders synced.
struct Journals {
  const JournalPlace* beside = nullptr;
  const JournalPlace* byIdentity = nullptr;
};

// Makes a journal at `place`: a new file at its name, which `write(fd)`
// fills, synced, then its folder synced. False where the name is taken
// (what stands there stays) or a write or the sync fails (nothing of the
// journal is left); a folder that cannot be synced leaves a journal that a
// kill, though not a power cut, cannot lose.
bool makeJournal(const JournalPlace& place, const std::function<bool(int fd)>& write);

// Writes the journals of a run that changes a file of `length` bytes by
// `changes`, in `places`. Where one cannot be made (a folder that takes no
// new file, a full disk, no memory for it, its name taken) nothing of it is
// left, and the run goes on without it.
Journals writeJournals(const JournalPlaces& places, std::uint32_t length, const Changes& changes);

// Removes the journals that writeJournals made.
void removeJournals(const Journals& journals);

struct Recovery {
  Outcome outcome = Outcome::kDone;
  bool putRight = false;     // the file was torn, and its originals are back
  std::string journalOwner;  // for kForeignJournal
};

// Looks for the journals of the file open (and locked) as `fd`, and puts the
// file right after a run that died while it wrote: where a journal shows
// some of the run's bytes written and some not, it writes the originals back
// and syncs them. A journal cut short, failing its check, or of a file that
// has changed since (a game update) is removed with the file left alone.
// kDone when the run may go on. Otherwise the file is untouched, but for
// kCannotRestore (the originals could not be written back; the journal
// stays for the next run): kForeignJournal or kLinkedJournal for a journal
// that this run may not trust, kCannotRead where one cannot be read,
// kCannotWrite where no descriptor is left to open it, kOutOfMemory.
// Anything else at a journal's name is neither followed nor removed.
//
// Then, where the folder's batch journal names the file, it puts right every
// file that the journal names, this one and the others of the folder, each
// judged by its own length and bytes, each other one opened by its name,
// locked (without a wait) and trusted in turn, and the torn ones
// written back and synced; and only then removes the journal. Where one of
// them cannot be (kInUse where another program holds it, kCannotLock, kForeignJournal, kTooManyOpen, or
// kCannotRestore where it cannot be opened, written or synced), the journal
// stays and the run ends, this file put right or as it was: no file that a
// batch journal names is changed while the journal stays. A file it names
// that is gone is passed over. kCannotRead for a batch journal of a system
// whose names are of another kind, which this run cannot match.
Recovery putRight(int fd, const JournalPlaces& places);

}  // namespace langswap
