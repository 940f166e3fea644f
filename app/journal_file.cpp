#include "app/journal_file.hpp"

#include <new>
#include <utility>

namespace langswap {

Journal writeJournal(const ArgChar* path, std::uint32_t length, const Plan& plan,
                     const std::uint8_t* originals, const std::uint8_t* news) {
  Journal journal{journalPlaceOf(path), false};
  if (journal.path.journal.empty() || plan.count == 0) return journal;
  const JournalBytes bytes = encodeJournal(length, plan, originals, news);
  // writeAt moves at most 4 GiB - 1 bytes, and putRight reads no more.
  if (!bytes.bytes || bytes.size > UINT32_MAX) return journal;
  bool synced = false;
  {
    const Descriptor fd = createJournal(journal.path.journal.c_str());
    if (!fd) return journal;
    const auto size = static_cast<std::uint32_t>(bytes.size);
    synced = writeAt(fd.get(), 0, bytes.bytes.get(), size) == size && syncFile(fd.get());
  }
  // Closed first: Windows removes no file that is open without sharing.
  if (!synced) {
    deleteJournal(journal.path.journal.c_str());
    return journal;
  }
  // Without the folder's sync a power cut may lose the journal's name; a
  // SIGKILL cannot, so a journal whose folder cannot be synced still serves.
  syncFolder(journal.path.folder.c_str());
  journal.made = true;
  return journal;
}

void removeJournal(const Journal& journal) {
  if (journal.made) deleteJournal(journal.path.journal.c_str());
}

namespace {

// A new buffer of `size` bytes, null when there is no memory for it.
std::unique_ptr<std::uint8_t[]> bufferOf(std::uint64_t size) {
  if (size > SIZE_MAX) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
}

// Reads the file's bytes under the journal's spans, one after another.
bool readCurrent(int fd, const JournalView& view, std::uint8_t* current) {
  for (std::uint32_t i = 0; i < view.count; ++i) {
    if (!readAt(fd, view.offsetOf(i), current, view.sizeOf(i))) return false;
    current += view.sizeOf(i);
  }
  return true;
}

// Writes the journal's originals back over every span and syncs them.
bool restoreOriginals(int fd, const JournalView& view) {
  const std::uint8_t* originals = view.originals;
  for (std::uint32_t i = 0; i < view.count; ++i) {
    if (writeAt(fd, view.offsetOf(i), originals, view.sizeOf(i)) != view.sizeOf(i)) return false;
    originals += view.sizeOf(i);
  }
  return syncFile(fd);
}

}  // namespace

Outcome putRight(int fd, const ArgChar* path) {
  const JournalPath place = journalPlaceOf(path);
  // A file of 4 GiB or more never had a journal: the run refuses it.
  const std::optional<std::uint32_t> measured = lengthOf(fd);
  if (place.journal.empty() || !measured) return kDone;
  const std::uint32_t length = *measured;
  const FoundJournal found = openJournal(place.journal.c_str(), fd);
  if (found.found == Found::kUnreadable) return kUnableToRead;
  if (found.found != Found::kFound) return kDone;
  const ArgChar* journal = place.journal.c_str();
  if (found.size > largestJournal(length) || found.size > UINT32_MAX) {
    deleteJournal(journal);  // too big for a journal of this file as it is
    return kDone;
  }
  const auto size = static_cast<std::uint32_t>(found.size);
  const std::unique_ptr<std::uint8_t[]> bytes = bufferOf(size);
  if (!bytes) return kOutOfMemory;
  if (!readAt(found.fd.get(), 0, bytes.get(), size)) return kUnableToRead;
  const std::optional<JournalView> view = decodeJournal(bytes.get(), size);
  if (view && view->length == length) {
    const std::unique_ptr<std::uint8_t[]> current = bufferOf(view->bytes);
    if (!current) return kOutOfMemory;
    if (!readCurrent(fd, *view, current.get())) return kUnableToRead;
    if (judgeJournal(*view, length, current.get()) == JournalVerdict::kTorn &&
        !restoreOriginals(fd, *view)) {
      return kUnableToRestore;
    }
  }
  deleteJournal(journal);
  return kDone;
}

}  // namespace langswap
