#include "app/commit.hpp"

#include <cstring>
#include <new>
#include <utility>

namespace langswap {

SpanBytes readSpans(int fd, const Plan& plan, const FlagWrites& writes, const Scan& scan) {
  if (plan.bytes > SIZE_MAX) return {nullptr, nullptr, LoadFailure::kNoMemory};
  const auto size = static_cast<std::size_t>(plan.bytes);
  SpanBytes bytes{std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]),
                  std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size])};
  if (!bytes.originals || !bytes.news) return {nullptr, nullptr, LoadFailure::kNoMemory};
  std::uint8_t* next = bytes.originals.get();
  for (std::size_t i = 0; i < plan.count; ++i) {
    const Span& span = plan.spans[i];
    if (!readAt(fd, span.offset, next, span.size)) {
      return {nullptr, nullptr, LoadFailure::kShortRead};
    }
    next += span.size;
  }
  if (size != 0) std::memcpy(bytes.news.get(), bytes.originals.get(), size);
  applyWrites(plan, writes, scan, bytes.news.get());
  return bytes;
}

namespace {

// Writes the originals of the first `touched` spans back through `fd`, every
// one of them even when one fails, and syncs them.
Outcome restore(int fd, const Plan& plan, std::size_t touched, const std::uint8_t* originals) {
  if (touched == 0) return kUnableToWrite;
  bool restored = true;
  for (std::size_t i = 0; i < touched; ++i) {
    const Span& span = plan.spans[i];
    restored = writeAt(fd, span.offset, originals, span.size) == span.size && restored;
    originals += span.size;
  }
  return syncFile(fd) && restored ? kUnableToWrite : kUnableToRestore;
}

// writeBack's work, with the second descriptor it has made.
Outcome writeAndClose(File file, const Plan& plan, const SpanBytes& bytes, int spare) {
  const int fd = descriptorOf(file.get());
  const std::uint8_t* const originals = bytes.originals.get();
  const std::uint8_t* news = bytes.news.get();
  for (std::size_t i = 0; i < plan.count; ++i) {
    const Span& span = plan.spans[i];
    const std::uint32_t written = writeAt(fd, span.offset, news, span.size);
    news += span.size;
    // A write that fails before its first byte leaves that span as it was.
    if (written != span.size) return restore(fd, plan, written == 0 ? i : i + 1, originals);
  }
  // Written bytes are only in the system's cache: a full disk or a failing
  // device shows up when the cache is written out, and must be reported.
  if (!syncFile(fd)) return restore(fd, plan, plan.count, originals);
  if (!closeFile(std::move(file))) return restore(spare, plan, plan.count, originals);
  return kDone;
}

}  // namespace

Outcome writeBack(File file, const Plan& plan, const SpanBytes& bytes, const ArgChar* path,
                  std::uint32_t length) {
  // A second descriptor on the same open file, for the undo after closing the
  // first one failed; it keeps the lock until the last write, the undo's too,
  // has reached the file. It writes nothing else, and the sync put every byte
  // of ours on storage: its close, when it goes, cannot lose one.
  const Descriptor spare = duplicateDescriptor(descriptorOf(file.get()));
  if (!spare) return kUnableToWrite;
  // Last of the steps that may refuse: it gives back what it reserved when
  // it does.
  if (!reserveFile(spare.get(), plan)) return kUnableToWrite;
  // Before the first write: a run killed from here on leaves the journal by
  // which the next run puts the file right.
  const Journal journal =
      writeJournal(path, length, plan, bytes.originals.get(), bytes.news.get());
  const Outcome outcome = writeAndClose(std::move(file), plan, bytes, spare.get());
  if (outcome.status != kUnableToRestore.status) removeJournal(journal);
  unlockFile(spare.get());
  return outcome;
}

}  // namespace langswap
