#include "engine/journal.hpp"

#include <algorithm>
#include <cstring>

#include "engine/bytes.hpp"

namespace langswap {

JournalPlace journalBeside(std::basic_string_view<PathChar> path,
                           std::basic_string_view<PathChar> separators) {
  const std::size_t separator = path.find_last_of(separators);
  const std::basic_string_view<PathChar> name =
      separator == path.npos ? path : path.substr(separator + 1);
  if (name.empty()) return {};
  JournalPlace place;
  if (separator == path.npos) {
    place.folder = {PathChar('.')};
  } else {
    // "/NAME" lies in "/", "C:\NAME" in "C:\": the separator stays where it
    // is all the folder has.
    const std::basic_string_view<PathChar> folder = path.substr(0, separator);
    place.folder = folder.empty() || folder.back() == PathChar(':')
                       ? path.substr(0, separator + 1)
                       : folder;
  }
  place.journal = std::basic_string<PathChar>(path.substr(0, path.size() - name.size()));
  place.journal += PathChar('.');
  place.journal += name;
  for (const char c : kJournalSuffix) place.journal += PathChar(c);
  return place;
}

std::uint64_t journalSize(std::uint64_t count, std::uint64_t bytes) {
  return kJournalHeadSize + kJournalSpanSize * count + 2 * bytes + kJournalCheckSize;
}

std::size_t encodeJournalHead(std::uint32_t length, std::span<const Span> spans, std::uint8_t* out) {
  std::memcpy(out, kJournalMagic.data(), kJournalMagic.size());
  putLittleEndian(out + 8, length);
  putLittleEndian(out + 12, static_cast<std::uint32_t>(spans.size()));
  std::uint8_t* at = out + kJournalHeadSize;
  for (const Span& span : spans) {
    putLittleEndian(at, span.offset);
    putLittleEndian(at + 4, span.size);
    at += kJournalSpanSize;
  }
  return static_cast<std::size_t>(at - out);
}

bool decodeJournalHead(const std::uint8_t* bytes, std::size_t available, std::uint64_t size,
                       JournalHead& head) {
  if (available < kJournalHeadSize ||
      std::memcmp(bytes, kJournalMagic.data(), kJournalMagic.size()) != 0) {
    return false;
  }
  head.length = littleEndianAt(bytes + 8);
  head.count = littleEndianAt(bytes + 12);
  if (head.count == 0 || head.count > kRecordedWrites || available < head.headSize()) return false;
  head.bytes = 0;
  head.table = bytes + kJournalHeadSize;
  std::uint64_t end = 0;  // of the span before
  for (std::uint32_t i = 0; i < head.count; ++i) {
    const Span span = head.span(i);
    if (span.size == 0 || span.offset < end || span.end() > head.length) return false;
    end = span.end();
    head.bytes += span.size;
  }
  return journalSize(head.count, head.bytes) == size;
}

Span JournalHead::span(std::uint32_t i) const {
  const std::uint8_t* at = table + kJournalSpanSize * i;
  return {littleEndianAt(at), littleEndianAt(at + 4)};
}

bool mayBeJournal(const std::uint8_t* bytes, std::size_t size) {
  return std::memcmp(bytes, kJournalMagic.data(), std::min(size, kJournalMagic.size())) == 0;
}

void JournalJudge::add(const std::uint8_t* originals, const std::uint8_t* replacements,
                       const std::uint8_t* current, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (originals[i] == replacements[i]) {
      stale_ = stale_ || current[i] != originals[i];
    } else if (current[i] == originals[i]) {
      original_ = true;
    } else if (current[i] == replacements[i]) {
      changed_ = true;
    } else {
      stale_ = true;
    }
  }
}

JournalVerdict JournalJudge::verdict() const {
  if (stale_) return JournalVerdict::kStale;
  if (original_ && changed_) return JournalVerdict::kTorn;
  return changed_ ? JournalVerdict::kFinished : JournalVerdict::kUntouched;
}

}  // namespace langswap
