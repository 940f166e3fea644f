#include "engine/recovery.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "engine/batch_journal.hpp"
#include "engine/bytes.hpp"
#include "engine/file.hpp"
#include "engine/folder.hpp"
#include "engine/scan.hpp"

namespace langswap {

namespace {

// A new buffer of `size` bytes, null when there is no memory for it.
std::unique_ptr<std::uint8_t[]> bufferOf(std::uint64_t size) {
  if (size > SIZE_MAX) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<std::uint64_t>(size, 1)]);
}

// Writes a journal's bytes through a buffer, in order, and their CRC-32 at
// the end.
class JournalWriter {
 public:
  JournalWriter(int fd, std::uint8_t* buffer, std::uint32_t capacity)
      : fd_(fd), buffer_(buffer), capacity_(capacity) {}

  void put(const std::uint8_t* bytes, std::uint64_t size) {
    crc_ = crc32Of(bytes, static_cast<std::size_t>(size), crc_);
    while (size > 0) {
      const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, capacity_ - used_));
      std::copy_n(bytes, chunk, buffer_ + used_);
      used_ += chunk;
      bytes += chunk;
      size -= chunk;
      if (used_ == capacity_) flush();
    }
  }

  // Puts the CRC-32 and writes what is left; false when any write failed.
  bool finish() {
    std::array<std::uint8_t, kJournalCheckSize> check;
    putLittleEndian(check.data(), crc_);
    put(check.data(), check.size());
    flush();
    return written_;
  }

 private:
  void flush() {
    written_ = written_ && writeAt(fd_, at_, buffer_, used_) == used_;
    at_ += used_;
    used_ = 0;
  }

  int fd_;
  std::uint8_t* buffer_;
  std::uint32_t capacity_;
  std::uint32_t used_ = 0;
  std::uint64_t at_ = 0;
  std::uint32_t crc_ = 0;
  bool written_ = true;
};

// Writes the journal at `place` and syncs it and its folder. False, with
// nothing of it left, where it cannot.
bool writeJournal(const JournalPlace& place, std::uint32_t length, const Changes& changes) {
  if (place.journal.empty()) return false;
  const std::unique_ptr<std::uint8_t[]> head =
      bufferOf(kJournalHeadSize + kJournalSpanSize * changes.spans().size());
  if (!head) return false;
  const std::size_t headSize = encodeJournalHead(length, changes.spans(), head.get());
  const auto capacity = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(journalSize(changes.spans().size(), changes.size()), kPieceSize));
  const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(changes.size(), kPieceSize));
  const std::unique_ptr<std::uint8_t[]> buffer = bufferOf(capacity);
  const std::unique_ptr<std::uint8_t[]> made = bufferOf(piece);
  if (!buffer || !made) return false;
  return makeJournal(place, [&](int fd) {
    JournalWriter writer(fd, buffer.get(), capacity);
    writer.put(head.get(), headSize);
    writer.put(changes.originals(), changes.size());
    NewBytes newBytes(changes);
    for (std::uint64_t left = changes.size(); left > 0;) {
      const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, piece));
      newBytes.next(made.get(), size);
      writer.put(made.get(), size);
      left -= size;
    }
    return writer.finish();
  });
}

// Removes a journal that was obeyed or found of no use. Where its name
// stays, the next run finds the file as this one left it (every byte the
// journal's original or every byte its new one, or another file): it removes
// the journal then and leaves the file alone.
void removeJournal(const JournalPlace& place) {
  static_cast<void>(deleteName(place.journal.c_str()));
}

// Room for a piece of each of the journal's originals, its new bytes and the
// file's bytes under its spans.
struct SpanPieces {
  explicit SpanPieces(std::uint64_t bytes)
      : size(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, kPieceSize))),
        originals(bufferOf(size)), replacements(bufferOf(size)), current(bufferOf(size)) {}
  explicit operator bool() const { return originals && replacements && current; }

  std::uint32_t size;
  std::unique_ptr<std::uint8_t[]> originals;
  std::unique_ptr<std::uint8_t[]> replacements;
  std::unique_ptr<std::uint8_t[]> current;
};

// One of a journal's two runs of bytes (its originals, or its new bytes),
// read in order through a buffer a whole buffer at a time: one read for
// many small spans.
class JournalBytes {
 public:
  JournalBytes(int journal, std::uint64_t from, std::uint64_t size, std::uint8_t* buffer, std::uint32_t capacity)
      : journal_(journal), next_(from), left_(size), buffer_(buffer), capacity_(capacity) {}

  // The next `size` bytes (at most the buffer's capacity); null where the
  // read fails or the run has fewer.
  const std::uint8_t* take(std::uint32_t size) {
    if (size > held_ - used_) {
      // What is left of the buffer moves to its start, and the read fills it.
      const std::uint32_t kept = held_ - used_;
      std::memmove(buffer_, buffer_ + used_, kept);
      const auto more = static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity_ - kept, left_));
      if (kept + more < size || !readAt(journal_, next_, buffer_ + kept, more)) return nullptr;
      next_ += more;
      left_ -= more;
      held_ = kept + more;
      used_ = 0;
    }
    const std::uint8_t* bytes = buffer_ + used_;
    used_ += size;
    return bytes;
  }

 private:
  int journal_;
  std::uint64_t next_;  // where the next read begins
  std::uint64_t left_;  // bytes of the run not yet read
  std::uint8_t* buffer_;
  std::uint32_t capacity_;
  std::uint32_t held_ = 0;  // bytes in the buffer
  std::uint32_t used_ = 0;  // of which taken
};

// Hands the journal's spans a piece at a time to `use(span, offset in the
// span, originals, new bytes, size)`, with the file's own bytes under the
// piece in pieces.current where `current` asks for them. False when a read
// fails, or `use`.
template <typename Use>
bool readUnderSpans(int journal, int file, const JournalHead& head, SpanPieces& pieces, bool current, Use use) {
  JournalBytes originals(journal, head.headSize(), head.bytes, pieces.originals.get(), pieces.size);
  JournalBytes replacements(journal, head.headSize() + head.bytes, head.bytes, pieces.replacements.get(),
                            pieces.size);
  for (std::uint32_t i = 0; i < head.count; ++i) {
    const Span span = head.span(i);
    for (std::uint32_t done = 0; done < span.size;) {
      const std::uint32_t size = std::min(span.size - done, pieces.size);
      const std::uint8_t* original = originals.take(size);
      const std::uint8_t* replacement = replacements.take(size);
      if (original == nullptr || replacement == nullptr ||
          (current && !readAt(file, std::uint64_t{span.offset} + done, pieces.current.get(), size)) ||
          !use(span, done, original, replacement, size)) {
        return false;
      }
      done += size;
    }
  }
  return true;
}

// Whether the journal's last bytes are the CRC-32 of all before them.
bool checksumHolds(int journal, std::uint64_t size, std::uint8_t* buffer, std::uint32_t capacity,
                   bool& readFailed) {
  std::uint32_t crc = 0;
  const std::uint64_t checked = size - kJournalCheckSize;
  for (std::uint64_t at = 0; at < checked;) {
    const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(checked - at, capacity));
    if (!readAt(journal, at, buffer, chunk)) {
      readFailed = true;
      return false;
    }
    crc = crc32Of(buffer, chunk, crc);
    at += chunk;
  }
  std::array<std::uint8_t, kJournalCheckSize> stored;
  if (!readAt(journal, checked, stored.data(), kJournalCheckSize)) {
    readFailed = true;
    return false;
  }
  return littleEndianAt(stored.data()) == crc;
}

Recovery ended(Outcome outcome) {
  Recovery recovery;
  recovery.outcome = outcome;
  return recovery;
}

// Obeys what stands at `place`, if it is a journal this run may trust.
// What a run does on finding `found` at a journal's name: nothing where no
// journal stands there (kDone, `use` false), ends where it may not trust it,
// and goes on to read it (kDone, `use` true).
Recovery lookAt(FoundName& found, bool& use) {
  use = false;
  switch (found.found) {
    case Found::kNothing:
    case Found::kNoFile:
      return {};
    case Found::kForeign: {
      Recovery refused = ended(Outcome::kForeignJournal);
      refused.journalOwner = std::move(found.owner);
      return refused;
    }
    case Found::kLinked:
      return ended(Outcome::kLinkedJournal);
    case Found::kUnreadable:
      return ended(Outcome::kCannotRead);
    case Found::kTooManyOpen:
      return ended(Outcome::kTooManyOpen);
    case Found::kRegularFile:
      break;
  }
  use = true;
  return {};
}

Recovery obeyJournal(int fd, const JournalPlace& place) {
  FoundName found = findJournal(place.journal.c_str(), fd);
  bool use = false;
  if (Recovery looked = lookAt(found, use); !use) return looked;
  // A file that is not a regular one of less than 4 GiB never had a journal:
  // the run refuses it.
  const std::optional<FileStamp> file = stampOf(fd);
  if (!file) return {};
  const int journal = found.fd.get();
  const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(found.size, kLargestJournalHead));
  const std::unique_ptr<std::uint8_t[]> start = bufferOf(available);
  if (!start) return ended(Outcome::kOutOfMemory);
  if (!readAt(journal, 0, start.get(), static_cast<std::uint32_t>(available))) {
    return ended(Outcome::kCannotRead);
  }
  // Another file at the name: the run goes on, and makes no journal there.
  if (!mayBeJournal(start.get(), available)) return {};
  JournalHead head;
  if (!decodeJournalHead(start.get(), available, found.size, head) || head.length != file->length) {
    removeJournal(place);  // cut short, or of a file of another length: not this file's now
    return {};
  }
  const auto capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(found.size, kPieceSize));
  const std::unique_ptr<std::uint8_t[]> buffer = bufferOf(capacity);
  SpanPieces pieces(head.bytes);
  if (!buffer || !pieces) return ended(Outcome::kOutOfMemory);
  bool readFailed = false;
  if (!checksumHolds(journal, found.size, buffer.get(), capacity, readFailed)) {
    if (readFailed) return ended(Outcome::kCannotRead);
    removeJournal(place);  // its run died while writing it: it never covered a write
    return {};
  }
  JournalJudge judge;
  const auto add = [&judge, &pieces](const Span&, std::uint32_t, const std::uint8_t* original,
                                     const std::uint8_t* replacement, std::uint32_t size) {
    judge.add(original, replacement, pieces.current.get(), size);
    return true;
  };
  if (!readUnderSpans(journal, fd, head, pieces, true, add)) return ended(Outcome::kCannotRead);
  if (judge.verdict() != JournalVerdict::kTorn) {
    removeJournal(place);
    return {};
  }
  // The originals back, and on storage, before the journal goes: a run
  // killed in between finds the journal again, and the file untouched or
  // still torn, and does the same.
  const auto restore = [fd](const Span& span, std::uint32_t done, const std::uint8_t* original,
                            const std::uint8_t*, std::uint32_t size) {
    return writeAt(fd, std::uint64_t{span.offset} + done, original, size) == size;
  };
  if (!readUnderSpans(journal, fd, head, pieces, false, restore) || !syncFile(fd)) {
    return ended(Outcome::kCannotRestore);
  }
  removeJournal(place);
  Recovery recovery;
  recovery.putRight = true;
  return recovery;
}

// Takes the turn of the file open as `fd`, as a run takes its own file's.
Outcome lockTurn(int fd, std::chrono::milliseconds wait, Descriptor& ownLock) {
  Locking locking = lockFile(fd, wait);
  if (locking == Locking::kCannotLock) locking = lockOfOurOwn(fd, wait, ownLock);
  if (locking == Locking::kInUse) return Outcome::kInUse;
  return locking == Locking::kLocked ? Outcome::kDone : Outcome::kCannotLock;
}

// Puts right the file open (and locked) as `fd` by its entry in a batch
// journal: where its length is the entry's and its bytes under the spans are
// some the originals and some the new ones, writes the originals back and
// syncs them. kCannotRestore where that fails; `torn` says it was done.
Outcome putRightByEntry(int fd, const BatchEntry& entry, bool& torn) {
  torn = false;
  const std::optional<FileStamp> stamp = stampOf(fd);
  if (!stamp || stamp->length != entry.length) return Outcome::kDone;  // another file now
  std::array<std::uint8_t, kBatchSpanBytes> current{};
  std::uint8_t* at = current.data();
  for (const Span& span : entry.spans) {
    if (!readAt(fd, span.offset, at, span.size)) return Outcome::kCannotRead;
    at += span.size;
  }
  JournalJudge judge;
  judge.add(entry.originals, entry.replacements, current.data(), static_cast<std::size_t>(entry.bytes()));
  if (judge.verdict() != JournalVerdict::kTorn) return Outcome::kDone;
  const std::uint8_t* originals = entry.originals;
  bool written = true;
  for (const Span& span : entry.spans) {
    written = writeAt(fd, span.offset, originals, span.size) == span.size && written;
    originals += span.size;
  }
  if (!written || !syncFile(fd)) return Outcome::kCannotRestore;
  torn = true;
  return Outcome::kDone;
}

// Obeys the batch journal of the folder of the file open (and locked) as
// `fd`, where it names the file: every file it names put right, then the
// journal removed (putRight).
Recovery obeyBatchJournal(int fd, const JournalPlaces& places) {
  const JournalPlace& place = places.batch;
  FoundName found = findJournal(place.journal.c_str(), fd);
  bool use = false;
  if (Recovery looked = lookAt(found, use); !use) return looked;
  if (!stampOf(fd)) return {};
  const int journal = found.fd.get();
  // Another file at the name, or one larger than any batch writes: the run
  // goes on, and leaves it.
  std::array<std::uint8_t, kBatchJournalMagic.size()> start{};
  const auto first = static_cast<std::uint32_t>(std::min<std::uint64_t>(found.size, start.size()));
  if (!readAt(journal, 0, start.data(), first)) return ended(Outcome::kCannotRead);
  if (!mayBeBatchJournal(start.data(), first) || found.size > kLargestBatchJournal) return {};
  const std::unique_ptr<std::uint8_t[]> bytes = bufferOf(found.size);
  if (!bytes) return ended(Outcome::kOutOfMemory);
  const auto size = static_cast<std::size_t>(found.size);
  if (!readAt(journal, 0, bytes.get(), static_cast<std::uint32_t>(size))) return ended(Outcome::kCannotRead);
  switch (checkBatchJournal(bytes.get(), size)) {
    case BatchCheck::kBroken:
      // Its batch died while writing it: it never covered a write.
      removeJournal(place);
      return {};
    case BatchCheck::kOtherUnit:
      return ended(Outcome::kCannotRead);
    case BatchCheck::kWhole:
      break;
  }
  std::array<Span, kBatchSpans> spans{};
  BatchEntry entry;
  bool named = false;
  for (BatchEntries entries(bytes.get(), size); !named && entries.next(entry, spans);) {
    named = entry.name == places.name;
  }
  if (!named) return {};  // another batch's files: theirs to put right
  const std::optional<FileIdentity> mine = identityOf(fd);
  Recovery recovery;
  for (BatchEntries entries(bytes.get(), size); entries.next(entry, spans);) {
    bool torn = false;
    if (entry.name == places.name) {
      if (const Outcome outcome = putRightByEntry(fd, entry, torn); outcome != Outcome::kDone) return ended(outcome);
      recovery.putRight = recovery.putRight || torn;
      continue;
    }
    // Each other file in turn, locked from its look to its sync, as its own
    // run would hold it; the journal must be trusted for it too.
    OpenedFile opened = openFile(fileIn(place.folder, Path(entry.name)).c_str());
    if (!opened.file) {
      if (opened.failure == OpenFailure::kMissing) continue;  // gone: nothing of it to put right
      return ended(opened.failure == OpenFailure::kTooManyOpen ? Outcome::kTooManyOpen
                   : opened.failure == OpenFailure::kHeldOpen  ? Outcome::kInUse
                                                               : Outcome::kCannotRestore);
    }
    const int other = descriptorOf(opened.file.get());
    // Another name of this run's own file, whose turn it holds already:
    // a second lock on it would wait for this run itself.
    const std::optional<FileIdentity> theirs = identityOf(other);
    const bool same = mine && theirs && mine->key == theirs->key;
    // No wait: two runs, each on a file of the journal, would each wait for
    // the other's.
    Descriptor ownLock;
    if (const Outcome turn = same ? Outcome::kDone : lockTurn(other, std::chrono::milliseconds(0), ownLock);
        turn != Outcome::kDone) {
      return ended(turn);
    }
    FoundName trusted = findJournal(place.journal.c_str(), other);
    if (trusted.found == Found::kForeign) {
      Recovery refused = ended(Outcome::kForeignJournal);
      refused.journalOwner = std::move(trusted.owner);
      return refused;
    }
    if (const Outcome outcome = putRightByEntry(other, entry, torn); outcome != Outcome::kDone) return ended(outcome);
  }
  removeJournal(place);
  return recovery;
}

}  // namespace

bool makeJournal(const JournalPlace& place, const std::function<bool(int fd)>& write) {
  if (place.journal.empty()) return false;
  bool written = false;
  {
    const Descriptor fd = createNew(place.journal.c_str());
    if (!fd) return false;  // its name taken: whatever stands there stays
    written = write(fd.get()) && syncFile(fd.get());
  }
  // Closed first: Windows removes no file that is open without sharing.
  if (!written) {
    // Where it stays, it is cut short or fails its check, and the next run
    // removes it.
    static_cast<void>(deleteName(place.journal.c_str()));
    return false;
  }
  // Without the folder's sync a power cut may lose the journal's name; a
  // SIGKILL cannot, so a journal whose folder cannot be synced still serves.
  static_cast<void>(syncFolder(place.folder.c_str()));
  return true;
}

JournalPlaces journalPlacesOf(const PathChar* path, int fd) {
  JournalPlaces places;
  const Path real = realPathOf(path, fd);
  places.beside = journalBeside(real, kSeparators);
  if (!places.beside.journal.empty()) {
    places.batch.folder = places.beside.folder;
    places.batch.journal = fileIn(places.beside.folder, kBatchJournalName);
    places.name = lastPartOf(real);
  }
  if (const std::optional<FileIdentity> identity = identityOf(fd)) {
    const Path folder = userFolder(UserFolder::kState, "journals", false);
    if (!folder.empty()) {
      places.byIdentity.folder = folder;
      places.byIdentity.journal = fileIn(folder, identity->key + std::string(kJournalSuffix));
    }
    places.moreNames = identity->names > 1;
  }
  return places;
}

Journals writeJournals(const JournalPlaces& places, std::uint32_t length, const Changes& changes) {
  Journals journals;
  if (writeJournal(places.beside, length, changes)) journals.beside = &places.beside;
  if (places.moreNames && !userFolder(UserFolder::kState, "journals", true).empty() &&
      writeJournal(places.byIdentity, length, changes)) {
    journals.byIdentity = &places.byIdentity;
  }
  return journals;
}

void removeJournals(const Journals& journals) {
  for (const JournalPlace* place : {journals.beside, journals.byIdentity}) {
    if (place != nullptr) removeJournal(*place);
  }
}

Recovery putRight(int fd, const JournalPlaces& places) {
  Recovery recovery;
  for (const JournalPlace* place : {&places.beside, &places.byIdentity}) {
    if (place->journal.empty()) continue;
    Recovery obeyed = obeyJournal(fd, *place);
    if (obeyed.outcome != Outcome::kDone) return obeyed;
    recovery.putRight = recovery.putRight || obeyed.putRight;
  }
  if (places.batch.journal.empty()) return recovery;
  Recovery obeyed = obeyBatchJournal(fd, places);
  if (obeyed.outcome != Outcome::kDone) return obeyed;
  recovery.putRight = recovery.putRight || obeyed.putRight;
  return recovery;
}

}  // namespace langswap
