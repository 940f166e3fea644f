#include "engine/commit.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>

#include "engine/batch_journal.hpp"
#include "engine/folder.hpp"
#include "engine/scan.hpp"

namespace langswap {

namespace {

// Writes the originals of the first `touched` spans back through `fd`, every
// one of them even when one fails, and syncs them.
Outcome restore(int fd, const Changes& changes, std::size_t touched) {
  if (touched == 0) return Outcome::kCannotWrite;
  bool restored = true;
  const std::uint8_t* originals = changes.originals();
  for (const Span& span : changes.spans().first(touched)) {
    restored = writeAt(fd, span.offset, originals, span.size) == span.size && restored;
    originals += span.size;
  }
  return syncFile(fd) && restored ? Outcome::kCannotWrite : Outcome::kCannotRestore;
}

// writeBack's writes, with the second descriptor it has made and a buffer
// for a piece of the new bytes.
Outcome writeAndClose(File file, const Changes& changes, int spare, std::uint8_t* piece,
                      std::uint32_t pieceSize) {
  const int fd = descriptorOf(file.get());
  const std::span<const Span> spans = changes.spans();
  NewBytes newBytes(changes);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    for (std::uint32_t done = 0; done < spans[i].size;) {
      const std::uint32_t size = std::min(spans[i].size - done, pieceSize);
      newBytes.next(piece, size);
      const std::uint32_t written = writeAt(fd, std::uint64_t{spans[i].offset} + done, piece, size);
      // A span whose first write fails before its first byte is as it was.
      if (written != size) return restore(fd, changes, done + written == 0 ? i : i + 1);
      done += size;
    }
  }
  // Written bytes are only in the system's cache: a full disk or a failing
  // device shows up when the cache is written out, and must be reported.
  if (!syncFile(fd)) return restore(fd, changes, spans.size());
  if (!closeFile(std::move(file))) return restore(spare, changes, spans.size());
  return Outcome::kDone;
}

}  // namespace

Outcome writeBack(File file, const Changes& changes, const JournalPlaces& places, std::uint32_t length) {
  // A second descriptor on the same open file, for the undo after closing the
  // first one failed; it keeps the lock until the last write, the undo's too,
  // has reached the file. It writes nothing else, and the sync put every byte
  // of ours on storage: its close, when it goes, cannot lose one.
  const Descriptor spare = spareOf(descriptorOf(file.get()));
  if (!spare) return Outcome::kTooManyOpen;
  const auto pieceSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(changes.size(), kPieceSize));
  const std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[std::max(pieceSize, 1u)]);
  if (!piece) return Outcome::kOutOfMemory;
  // Last of the steps that may refuse: it gives back what it reserved when
  // it does.
  if (!reserveFile(spare.get(), changes.spans())) return Outcome::kCannotWrite;
  // Before the first write: a run killed from here on leaves the journals by
  // which the next run puts the file right.
  const Journals journals = writeJournals(places, length, changes);
  const Outcome outcome = writeAndClose(std::move(file), changes, spare.get(), piece.get(), pieceSize);
  if (outcome != Outcome::kCannotRestore) removeJournals(journals);
  return outcome;
}

bool togetherable(const Changes& changes, std::uint32_t length, std::basic_string_view<PathChar> name) {
  if (changes.size() > kBatchSpanBytes) return false;
  const BatchEntry entry{name, length, changes.spans(), changes.originals(), changes.originals()};
  return journalable(entry);
}

namespace {

// A file of writeTogether that takes part: its second descriptor and its
// new bytes.
struct Joined {
  Together* file;
  Descriptor spare;
  std::array<std::uint8_t, kBatchSpanBytes> replacements;
};

// Writes the batch journal of `joined` at `journal` and syncs it and its
// folder; false, with nothing of it left, where it cannot.
bool writeBatchJournal(const JournalPlace& journal, std::span<Joined> joined) {
  std::unique_ptr<BatchEntry[]> entries(new (std::nothrow) BatchEntry[joined.size()]);
  if (!entries) return false;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    const Together& file = *joined[i].file;
    entries[i] = {file.name, file.length, file.changes->spans(), file.changes->originals(),
                  joined[i].replacements.data()};
  }
  const std::span<const BatchEntry> all(entries.get(), joined.size());
  const std::uint64_t size = batchJournalSize(all);
  const std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
  if (!bytes) return false;
  encodeBatchJournal(all, bytes.get());
  return makeJournal(journal, [&](int fd) {
    return writeAt(fd, 0, bytes.get(), static_cast<std::uint32_t>(size)) == size;
  });
}

}  // namespace

bool writeTogether(const JournalPlace& journal, std::span<Together> files) {
  if (journal.journal.empty()) return false;
  std::unique_ptr<Joined[]> joined(new (std::nothrow) Joined[files.size()]);
  if (!joined) return false;
  std::size_t count = 0;
  for (Together& file : files) {
    Joined& join = joined[count];
    join.file = &file;
    join.spare = spareOf(descriptorOf(file.file.get()));
    if (!join.spare) {
      file.outcome = Outcome::kTooManyOpen;
      continue;
    }
    NewBytes(*file.changes).next(join.replacements.data(), static_cast<std::uint32_t>(file.changes->size()));
    if (!reserveFile(join.spare.get(), file.changes->spans())) {
      file.outcome = Outcome::kCannotWrite;
      continue;
    }
    ++count;
  }
  if (count == 0) return true;
  const std::span<Joined> taking(joined.get(), count);
  if (!writeBatchJournal(journal, taking)) {
    // Each goes back to its own write-back, which reserves its room again.
    for (Joined& join : taking) join.file->outcome = Outcome::kDone;
    return false;
  }
  // Before the first write: a run killed from here on leaves the journal by
  // which the next run on any of these files puts every one of them right.
  bool kept = false;
  for (Joined& join : taking) {
    Together& file = *join.file;
    const Changes& changes = *file.changes;
    file.outcome = writeAndClose(std::move(file.file), changes, join.spare.get(), join.replacements.data(),
                                 static_cast<std::uint32_t>(changes.size()));
    kept = kept || file.outcome == Outcome::kCannotRestore;
  }
  if (!kept) static_cast<void>(deleteName(journal.journal.c_str()));
  return true;
}

}  // namespace langswap
