#include "engine/journal.hpp"

#include <algorithm>
#include <cstring>

namespace langswap {

namespace {

// Slicing by eight: table k gives the CRC of a byte followed by k zero
// bytes, so eight bytes are folded in with eight look-ups and no carry from
// one to the next. Computed at compile time; no state of the program's own.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    tables[0][byte] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint32_t before = tables[k - 1][byte];
      tables[k][byte] = (before >> 8) ^ tables[0][before & 0xFFu];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

// Four bytes as a little-endian number, whatever the processor's order.
std::uint32_t littleEndianAt(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

void putNumber(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t numberAt(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{at[i]} << (8 * i);
  return value;
}

}  // namespace

std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  const CrcTables& t = kCrcTables;
  crc ^= 0xFFFFFFFFu;
  for (; size >= 8; size -= 8, bytes += 8) {
    const std::uint32_t low = crc ^ littleEndianAt(bytes);
    const std::uint32_t high = littleEndianAt(bytes + 4);
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
          t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
  }
  for (std::size_t i = 0; i < size; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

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
  putNumber(out + 8, length);
  putNumber(out + 12, static_cast<std::uint32_t>(spans.size()));
  std::uint8_t* at = out + kJournalHeadSize;
  for (const Span& span : spans) {
    putNumber(at, span.offset);
    putNumber(at + 4, span.size);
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
  head.length = numberAt(bytes + 8);
  head.count = numberAt(bytes + 12);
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
  return {numberAt(at), numberAt(at + 4)};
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
