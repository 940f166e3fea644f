/*
 * Turns a run's planned writes into one checksummed buffer, reads such a buffer back, and judges
 * from it how far the run got. Encoding and decoding share one size formula and one number format,
 * so a change to either must suit both. The view that decodeJournal returns has its bounds
 * settled, which judgeJournal relies on when it compares the view with the file's current bytes.
 */
#include "app/journal.hpp"

#include <array>
#include <cstring>
#include <new>

namespace langswap {

namespace {

// Each entry is the remainder of one byte after eight single-bit steps, low bit first. Byte 128
// shifts right seven times to 1, and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

#if defined(_WIN32)
constexpr std::wstring_view kSeparators = L"\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

// Shifts rather than a copied integer keep the layout the same on any host byte order and need no
// alignment: 0x01020304 is stored as 04 03 02 01.
void putNumber(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t numberAt(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{at[i]} << (8 * i);
  return value;
}

// Two spans of 5 bytes together take 16 + 16 + 10 + 4 = 46 bytes. The sum is 64-bit because the
// spans' bytes count twice and can pass 4 GiB.
std::uint64_t journalSize(std::uint64_t count, std::uint64_t bytes) {
  return kJournalHeadSize + kJournalSpanSize * count + 2 * bytes + kJournalCheckSize;
}

}  // namespace

std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

JournalPath journalPathOf(std::basic_string_view<ArgChar> path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  const std::basic_string_view<ArgChar> name =
      separator == path.npos ? path : path.substr(separator + 1);
  if (name.empty()) return {};
  JournalPath place;
  if (separator == path.npos) {
    place.folder = {ArgChar('.')};
  } else {
    // "/NAME" lies in "/", "C:\NAME" in "C:\": the separator stays where it
    // is all the folder has.
    const std::basic_string_view<ArgChar> folder = path.substr(0, separator);
    place.folder = folder.empty() || folder.back() == ArgChar(':') ? path.substr(0, separator + 1)
                                                                   : folder;
  }
  // The prefix keeps its separator, so "a/b" gives "a/.b" plus the suffix, and a bare "b" gives
  // ".b" plus the suffix.
  place.journal = std::basic_string<ArgChar>(path.substr(0, path.size() - name.size()));
  place.journal += ArgChar('.');
  place.journal += name;
  // The suffix is made of char while ArgChar may be wide, so it is widened one character at a
  // time.
  for (const char c : kJournalSuffix) place.journal += ArgChar(c);
  return place;
}

JournalBytes encodeJournal(std::uint32_t length, const Plan& plan, const std::uint8_t* originals,
                           const std::uint8_t* news) {
  const std::uint64_t size = journalSize(plan.count, plan.bytes);
  if (size > SIZE_MAX) return {};
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
  if (!bytes) return {};
  std::uint8_t* at = bytes.get();
  std::memcpy(at, kJournalMagic.data(), kJournalMagic.size());
  putNumber(at + 8, length);
  putNumber(at + 12, static_cast<std::uint32_t>(plan.count));
  at += kJournalHeadSize;
  for (std::size_t i = 0; i < plan.count; ++i, at += kJournalSpanSize) {
    putNumber(at, plan.spans[i].offset);
    putNumber(at + 4, plan.spans[i].size);
  }
  // With no bytes planned the source pointers may be null, which memcpy does not allow even for a
  // size of 0.
  if (plan.bytes != 0) std::memcpy(at, originals, plan.bytes);
  at += plan.bytes;
  if (plan.bytes != 0) std::memcpy(at, news, plan.bytes);
  at += plan.bytes;
  putNumber(at, crc32Of(bytes.get(), static_cast<std::size_t>(at - bytes.get())));
  return {std::move(bytes), static_cast<std::size_t>(size)};
}

std::uint32_t JournalView::offsetOf(std::uint32_t span) const {
  return numberAt(spans + kJournalSpanSize * span);
}

std::uint32_t JournalView::sizeOf(std::uint32_t span) const {
  return numberAt(spans + kJournalSpanSize * span + 4);
}

std::optional<JournalView> decodeJournal(const std::uint8_t* bytes, std::size_t size) {
  // The size comes first: it covers the magic and both numbers read below.
  if (size < kJournalHeadSize + kJournalCheckSize ||
      std::memcmp(bytes, kJournalMagic.data(), kJournalMagic.size()) != 0) {
    return std::nullopt;
  }
  JournalView view;
  view.length = numberAt(bytes + 8);
  view.count = numberAt(bytes + 12);
  // The count is bounded before the span table is read, so offsetOf and sizeOf, which check
  // nothing, stay inside the buffer.
  if (view.count == 0 || view.count > kRecordedWrites + 1 ||
      size < journalSize(view.count, 0)) {
    return std::nullopt;
  }
  view.spans = bytes + kJournalHeadSize;
  std::uint64_t end = 0;  // of the span before
  for (std::uint32_t i = 0; i < view.count; ++i) {
    const std::uint64_t offset = view.offsetOf(i);
    const std::uint64_t spanSize = view.sizeOf(i);
    // In 64 bits the sum cannot wrap past the length check. A span may start exactly where the one
    // before ended, but not earlier.
    if (spanSize == 0 || offset < end || offset + spanSize > view.length) return std::nullopt;
    end = offset + spanSize;
    view.bytes += spanSize;
  }
  // An exact match proves that both byte blocks and the checksum lie within the buffer, so the
  // pointers set below are in bounds.
  if (journalSize(view.count, view.bytes) != size) return std::nullopt;
  const std::size_t checked = size - kJournalCheckSize;
  if (crc32Of(bytes, checked) != numberAt(bytes + checked)) return std::nullopt;
  // The view owns nothing: the caller's buffer must outlive it.
  view.originals = view.spans + kJournalSpanSize * view.count;
  view.news = view.originals + view.bytes;
  return view;
}

std::uint64_t largestJournal(std::uint32_t length) {
  // Spans that do not overlap cover at most the whole file, so `length` bounds their bytes.
  return journalSize(kRecordedWrites + 1, length);
}

JournalVerdict judgeJournal(const JournalView& journal, std::uint32_t length,
                            const std::uint8_t* current) {
  if (length != journal.length) return JournalVerdict::kStale;
  bool original = false;  // some byte that the run changes still holds its original
  bool changed = false;   // some byte holds its new value
  for (std::uint64_t i = 0; i < journal.bytes; ++i) {
    const std::uint8_t was = journal.originals[i];
    const std::uint8_t becomes = journal.news[i];
    // A byte that the run leaves the same cannot show progress, but must still match. With
    // originals 1 2 3 and new bytes 1 5 6, a current 1 5 3 is torn, and 9 5 6 is stale.
    if (was == becomes) {
      if (current[i] != was) return JournalVerdict::kStale;
    } else if (current[i] == was) {
      original = true;
    } else if (current[i] == becomes) {
      changed = true;
    } else {
      return JournalVerdict::kStale;
    }
  }
  if (original && changed) return JournalVerdict::kTorn;
  return changed ? JournalVerdict::kFinished : JournalVerdict::kUntouched;
}

}  // namespace langswap
