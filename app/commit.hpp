// Writing the changed spans back, so that a run either completes or leaves
// the file as it was.
#pragma once

#include <cstdint>
#include <memory>

#include "app/file.hpp"
#include "app/journal_file.hpp"
#include "app/outcomes.hpp"
#include "app/plan.hpp"
#include "patch/flags.hpp"

namespace langswap {

enum class LoadFailure { kNone, kNoMemory, kShortRead };

// The bytes under the plan's spans, one span after another.
struct SpanBytes {
  // As they are before any write (what an undo writes back), and what the
  // run writes; both null on failure.
  std::unique_ptr<std::uint8_t[]> originals;
  std::unique_ptr<std::uint8_t[]> news;
  LoadFailure failure = LoadFailure::kNone;
};

// Reads the file's bytes under the plan's spans for `writes`, which `scan`
// wrote, and makes the run's own from them (applyWrites).
SpanBytes readSpans(int fd, const Plan& plan, const FlagWrites& writes, const Scan& scan);

// Makes a second descriptor for the undo and reserves room for the plan's
// spans (reserveFile), then writes the journal of the file at `path`, of
// `length` bytes (writeJournal), the new bytes of the plan's spans over the
// file, syncs it and closes it: kDone. Refused before the
// first write, it returns kUnableToWrite with the file, its blocks and times
// as they were. On a failure after it, it writes the originals back over
// every span it began and syncs them: kUnableToWrite then means that the
// file is as it was, kUnableToRestore that some span could not be put back.
// The journal goes while the run still holds the lock, but for
// kUnableToRestore: it stays for the next run, which puts the file right.
Outcome writeBack(File file, const Plan& plan, const SpanBytes& bytes, const ArgChar* path,
                  std::uint32_t length);

}  // namespace langswap
