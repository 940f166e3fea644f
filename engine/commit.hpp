// Writing the changes back, so that a run either completes or leaves the
// file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/changes.hpp"
#include "engine/engine.hpp"
#include "engine/file.hpp"
#include "engine/recovery.hpp"

namespace langswap {

// Makes a second descriptor for the undo and reserves room for the spans
// (reserveFile), then writes the journals of the file of `length` bytes in
// `places` (writeJournals), the new bytes of the spans over the file, syncs
// it and closes it: kDone. Refused before the first write, it returns
// kCannotWrite with the file, its blocks and times as they were. On a failure
// after it, it writes the originals back over every span it began and syncs
// them: kCannotWrite then means that the file is as it was, kCannotRestore
// that some span could not be put back. The journals go while the run still
// holds the lock, but for kCannotRestore: they stay for the next run, which
// puts the file right.
Outcome writeBack(File file, const Changes& changes, const JournalPlaces& places, std::uint32_t length);

// A file of writeTogether: held, its changes kept, and its name in the
// folder of the batch journal; `outcome` is what became of it.
struct Together {
  File file;
  const Changes* changes = nullptr;
  std::uint32_t length = 0;
  std::basic_string_view<PathChar> name;
  Outcome outcome = Outcome::kDone;
};

// Whether the changes of a file of `length` bytes can lie in a batch
// journal's entry.
bool togetherable(const Changes& changes, std::uint32_t length, std::basic_string_view<PathChar> name);

// writeBack for many files of one folder, every one togetherable, under one
// batch journal at `journal` (batch_journal.hpp): a second descriptor and
// the room for each (a file refused there ends with its outcome, unwritten,
// and is left out), then the journal written and synced with its folder,
// then each file written, synced and closed in turn, each failure undone as
// writeBack undoes it, and once every one is, the journal removed, but for a
// kCannotRestore among them: it stays for the next run. False, with nothing
// written and every file still held, where the journal cannot be made (its
// name taken, no room, no memory, a folder that takes no new file): the
// files may then go each by writeBack.
bool writeTogether(const JournalPlace& journal, std::span<Together> files);

}  // namespace langswap
