// The rollback journal of a batch: one journal for the changes to many files
// of one folder, written and synced once before the first of them is written,
// and removed once every one is synced; what a journal found by a later run
// says, and which file it names. Plain functions over byte buffers;
// recovery.hpp reads and obeys it.
//
// Layout, every number little-endian:
//   8 bytes   kBatchJournalMagic
//   4 bytes   the size of a unit of the names: 1 (bytes, POSIX) or 2 (UTF-16, Windows)
//   4 bytes   the number of files, n (1 to kBatchFiles)
//   n times, one entry a file:
//     4 bytes   the size in bytes of its name in the folder, N (1 to kLongestBatchName)
//     N bytes   the name
//     4 bytes   the file's length
//     4 bytes   the number of spans, m (1 to kBatchSpans)
//     8 m bytes each span's offset and size, in ascending order, apart
//     B bytes   the spans' original bytes, one span after another (B: their sizes,
//               at most kBatchSpanBytes)
//     B bytes   the spans' new bytes, in the same order
//   4 bytes   the CRC-32 of every byte before it
// Its magic is not the file journal's, so no release that knows only those
// takes it for one, nor removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/file.hpp"
#include "engine/path.hpp"

namespace langswap {

inline constexpr std::string_view kBatchJournalMagic = "LSBATCH1";
// In the folder of the files it names: hidden where a leading dot hides, and
// no game names its files so.
inline constexpr std::string_view kBatchJournalName = ".langswap-batch-journal";
inline constexpr std::uint32_t kBatchFiles = 1024;
inline constexpr std::uint32_t kLongestBatchName = 2048;  // in bytes
inline constexpr std::uint32_t kBatchSpans = 10;
inline constexpr std::uint32_t kBatchSpanBytes = 4096;
inline constexpr std::size_t kBatchJournalHeadSize = 16;  // the magic, the unit, the count
inline constexpr std::size_t kBatchEntryHeadSize = 12;    // the name's size, the length, the count
// The largest journal that a batch writes: any file larger is not one.
inline constexpr std::uint64_t kLargestBatchJournal =
    kBatchJournalHeadSize +
    std::uint64_t{kBatchFiles} * (kBatchEntryHeadSize + kLongestBatchName + 8 * kBatchSpans + 2 * kBatchSpanBytes) +
    4;

// The size of a unit of this system's names.
inline constexpr std::uint32_t kNameUnit = sizeof(PathChar) == 1 ? 1 : 2;

// One file's entry: its name in the folder, its length, and its spans with
// the bytes under them before and after, one span after another.
struct BatchEntry {
  std::basic_string_view<PathChar> name;
  std::uint32_t length = 0;
  std::span<const Span> spans;
  const std::uint8_t* originals = nullptr;
  const std::uint8_t* replacements = nullptr;
  std::uint64_t bytes() const;  // the sizes of all spans together
};

// Whether an entry can be journaled: a name of 1 to kLongestBatchName bytes
// that is a name in the folder (no separator, no NUL, not "." or ".."), 1 to
// kBatchSpans spans in ascending order, apart, within the length, of
// kBatchSpanBytes at most in all.
bool journalable(const BatchEntry& entry);

// The size of the journal of `entries`, each journalable, 1 to kBatchFiles.
std::uint64_t batchJournalSize(std::span<const BatchEntry> entries);

// Writes the journal of `entries` into `out`, which has room for
// batchJournalSize(entries) bytes.
void encodeBatchJournal(std::span<const BatchEntry> entries, std::uint8_t* out);

// Whether a file that begins with these bytes (all it holds, when fewer than
// the magic) can be a batch journal, whole or cut short: it is empty or
// begins with the magic. Nothing else is ever taken for one, nor removed as
// one.
bool mayBeBatchJournal(const std::uint8_t* bytes, std::size_t size);

enum class BatchCheck {
  kWhole,      // every entry as a batch writes it, and the CRC-32 holds
  kBroken,     // cut short, or failing its check: its batch died while writing it
  kOtherUnit,  // whole, but written by a system whose names are of another unit
};

// Checks the journal of `size` bytes at `bytes`.
BatchCheck checkBatchJournal(const std::uint8_t* bytes, std::size_t size);

// The entries of a whole journal (checkBatchJournal's kWhole), one at a time,
// pointing into its bytes, which outlive them.
class BatchEntries {
 public:
  BatchEntries(const std::uint8_t* bytes, std::size_t size);
  // The next entry into `entry`, its spans into `spans` (room for
  // kBatchSpans); false after the last.
  bool next(BatchEntry& entry, std::span<Span> spans);

 private:
  const std::uint8_t* at_;
  std::uint32_t left_;
  std::basic_string<PathChar> name_;
};

}  // namespace langswap
