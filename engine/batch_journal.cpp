#include "engine/batch_journal.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <cstring>

#include "engine/bytes.hpp"
#include "engine/crc32.hpp"

namespace langswap {

namespace {

// Whether `name` is one name in a folder, as the journal may hold it.
bool isNameInFolder(std::basic_string_view<PathChar> name) {
  if (name.empty() || name.size() * kNameUnit > kLongestBatchName) return false;
  const bool dots = std::all_of(name.begin(), name.end(), [](PathChar c) { return c == PathChar('.'); });
  if (dots && name.size() <= 2) return false;  // "." and ".." are no file's
  return std::none_of(name.begin(), name.end(), [](PathChar c) {
    return c == PathChar('\0') || c == PathChar('/') || (kNameUnit == 2 && c == PathChar('\\'));
  });
}

// Whether `spans` lie in ascending order, apart, within `length`, and how
// many bytes they hold in all; false where they do not, or hold too many.
bool spansHold(std::span<const Span> spans, std::uint32_t length, std::uint64_t& bytes) {
  if (spans.empty() || spans.size() > kBatchSpans) return false;
  bytes = 0;
  std::uint64_t end = 0;  // of the span before
  for (const Span& span : spans) {
    if (span.size == 0 || span.offset < end || span.end() > length) return false;
    end = span.end();
    bytes += span.size;
  }
  return bytes <= kBatchSpanBytes;
}

std::uint64_t entrySize(std::uint64_t nameBytes, std::uint64_t spans, std::uint64_t bytes) {
  return kBatchEntryHeadSize + nameBytes + 8 * spans + 2 * bytes;
}

// Reads a name of `size` bytes, in this system's units, into `name`.
void nameFrom(const std::uint8_t* bytes, std::uint32_t size, std::basic_string<PathChar>& name) {
  name.clear();
  for (std::uint32_t i = 0; i < size; i += kNameUnit) {
    std::uint32_t unit = bytes[i];
    if (kNameUnit == 2) unit |= std::uint32_t{bytes[i + 1]} << 8;
    name.push_back(static_cast<PathChar>(unit));
  }
}

}  // namespace

std::uint64_t BatchEntry::bytes() const {
  std::uint64_t total = 0;
  for (const Span& span : spans) total += span.size;
  return total;
}

bool journalable(const BatchEntry& entry) {
  std::uint64_t bytes = 0;
  return isNameInFolder(entry.name) && spansHold(entry.spans, entry.length, bytes);
}

std::uint64_t batchJournalSize(std::span<const BatchEntry> entries) {
  std::uint64_t size = kBatchJournalHeadSize + kCheckSize;
  for (const BatchEntry& entry : entries) size += entrySize(entry.name.size() * kNameUnit, entry.spans.size(), entry.bytes());
  return size;
}

void encodeBatchJournal(std::span<const BatchEntry> entries, std::uint8_t* out) {
  std::uint8_t* at = out;
  std::memcpy(at, kBatchJournalMagic.data(), kBatchJournalMagic.size());
  putLittleEndian(at + 8, kNameUnit);
  putLittleEndian(at + 12, static_cast<std::uint32_t>(entries.size()));
  at += kBatchJournalHeadSize;
  for (const BatchEntry& entry : entries) {
    putLittleEndian(at, static_cast<std::uint32_t>(entry.name.size() * kNameUnit));
    at += 4;
    for (const PathChar c : entry.name) {
      const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<PathChar>>(c));
      *at++ = static_cast<std::uint8_t>(unit);
      if (kNameUnit == 2) *at++ = static_cast<std::uint8_t>(unit >> 8);
    }
    putLittleEndian(at, entry.length);
    putLittleEndian(at + 4, static_cast<std::uint32_t>(entry.spans.size()));
    at += 8;
    for (const Span& span : entry.spans) {
      putLittleEndian(at, span.offset);
      putLittleEndian(at + 4, span.size);
      at += 8;
    }
    const auto bytes = static_cast<std::size_t>(entry.bytes());
    std::memcpy(at, entry.originals, bytes);
    std::memcpy(at + bytes, entry.replacements, bytes);
    at += 2 * bytes;
  }
  putLittleEndian(at, crc32Of(out, static_cast<std::size_t>(at - out)));
}

bool mayBeBatchJournal(const std::uint8_t* bytes, std::size_t size) {
  return std::memcmp(bytes, kBatchJournalMagic.data(), std::min(size, kBatchJournalMagic.size())) == 0;
}

BatchCheck checkBatchJournal(const std::uint8_t* bytes, std::size_t size) {
  if (size < kBatchJournalHeadSize + kCheckSize || size > kLargestBatchJournal ||
      std::memcmp(bytes, kBatchJournalMagic.data(), kBatchJournalMagic.size()) != 0) {
    return BatchCheck::kBroken;
  }
  const std::uint32_t unit = littleEndianAt(bytes + 8);
  const std::uint32_t count = littleEndianAt(bytes + 12);
  if ((unit != 1 && unit != 2) || count == 0 || count > kBatchFiles) return BatchCheck::kBroken;
  const std::size_t checked = size - kCheckSize;
  if (littleEndianAt(bytes + checked) != crc32Of(bytes, checked)) return BatchCheck::kBroken;
  // Whole to its CRC: each entry must still be one that a batch writes.
  std::size_t at = kBatchJournalHeadSize;
  std::basic_string<PathChar> name;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (checked - at < kBatchEntryHeadSize) return BatchCheck::kBroken;
    const std::uint32_t nameBytes = littleEndianAt(bytes + at);
    if (nameBytes == 0 || nameBytes > kLongestBatchName || nameBytes % unit != 0 ||
        checked - at - kBatchEntryHeadSize < nameBytes) {
      return BatchCheck::kBroken;
    }
    const std::uint8_t* entry = bytes + at + 4 + nameBytes;
    const std::uint32_t length = littleEndianAt(entry);
    const std::uint32_t spans = littleEndianAt(entry + 4);
    if (spans == 0 || spans > kBatchSpans ||
        checked - at - kBatchEntryHeadSize - nameBytes < std::uint64_t{8} * spans) {
      return BatchCheck::kBroken;
    }
    std::array<Span, kBatchSpans> table{};
    for (std::uint32_t s = 0; s < spans; ++s) {
      table[s] = {littleEndianAt(entry + 8 + 8 * s), littleEndianAt(entry + 12 + 8 * s)};
    }
    std::uint64_t held = 0;
    if (!spansHold(std::span<const Span>(table.data(), spans), length, held)) return BatchCheck::kBroken;
    const std::uint64_t whole = entrySize(nameBytes, spans, held);
    if (checked - at < whole) return BatchCheck::kBroken;
    if (unit == kNameUnit) {
      nameFrom(bytes + at + 4, nameBytes, name);
      if (!isNameInFolder(name)) return BatchCheck::kBroken;
    }
    at += static_cast<std::size_t>(whole);
  }
  if (at != checked) return BatchCheck::kBroken;
  return unit == kNameUnit ? BatchCheck::kWhole : BatchCheck::kOtherUnit;
}

BatchEntries::BatchEntries(const std::uint8_t* bytes, std::size_t)
    : at_(bytes + kBatchJournalHeadSize), left_(littleEndianAt(bytes + 12)) {}

bool BatchEntries::next(BatchEntry& entry, std::span<Span> spans) {
  if (left_ == 0) return false;
  --left_;
  const std::uint32_t nameBytes = littleEndianAt(at_);
  nameFrom(at_ + 4, nameBytes, name_);
  entry.name = name_;
  const std::uint8_t* head = at_ + 4 + nameBytes;
  entry.length = littleEndianAt(head);
  const std::uint32_t count = littleEndianAt(head + 4);
  for (std::uint32_t s = 0; s < count; ++s) {
    spans[s] = {littleEndianAt(head + 8 + 8 * s), littleEndianAt(head + 12 + 8 * s)};
  }
  entry.spans = spans.first(count);
  const auto bytes = static_cast<std::size_t>(entry.bytes());
  entry.originals = head + 8 + 8 * count;
  entry.replacements = entry.originals + bytes;
  at_ = entry.replacements + bytes;
  return true;
}

}  // namespace langswap
