#include "engine/commit.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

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

}  // namespace langswap
