// Writing the changes back, so that a run either completes or leaves the
// file as it was.
#pragma once

#include <cstdint>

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

}  // namespace langswap
