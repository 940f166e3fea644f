// The rollback journal that a run keeps while it writes: its name, its
// bytes, and what a journal found by a later run says about the file. Plain
// functions over byte buffers; recovery.hpp writes, reads and obeys it.
//
// Layout, every number little-endian:
//   8 bytes   kJournalMagic
//   4 bytes   the file's length
//   4 bytes   the number of spans, n (1 to kRecordedWrites)
//   8 n bytes each span's offset and size, in ascending order, apart
//   B bytes   the spans' original bytes, one span after another (B: their sizes)
//   B bytes   the spans' new bytes, in the same order
//   4 bytes   the CRC-32 of every byte before it
// Every release has written this layout; those whose record held 1,024
// writes wrote no more spans, the last of them over all the rest past the
// record, and their journals are read as any other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/changes.hpp"
#include "engine/crc32.hpp"
#include "engine/file.hpp"
#include "engine/path.hpp"

namespace langswap {

inline constexpr std::string_view kJournalMagic = "LSJRNL01";
inline constexpr std::size_t kJournalHeadSize = 16;  // the magic, the length, the count
inline constexpr std::size_t kJournalSpanSize = 8;
inline constexpr std::size_t kJournalCheckSize = kCheckSize;
inline constexpr std::size_t kLargestJournalHead = kJournalHeadSize + kJournalSpanSize * kRecordedWrites;
// Beside the file NAME the journal is .NAME.langswap-journal: hidden where a
// leading dot hides, and no game names its files so.
inline constexpr std::string_view kJournalSuffix = ".langswap-journal";

struct JournalPlace {
  std::basic_string<PathChar> folder;   // the journal's folder, to sync it
  std::basic_string<PathChar> journal;  // its name
};

// Where the journal of the file at `path` lies beside it: in the same folder,
// named after the path's last component alone, so it can never lie
// elsewhere. Empty names when `path` ends in one of `separators` (it names
// no file).
JournalPlace journalBeside(std::basic_string_view<PathChar> path,
                           std::basic_string_view<PathChar> separators);

// A journal's size for `count` spans of `bytes` bytes in all.
std::uint64_t journalSize(std::uint64_t count, std::uint64_t bytes);

// Writes the head and the table of spans of a journal for a file of `length`
// bytes into `out`, which has room for kLargestJournalHead, and returns how
// many bytes they take. There are 1 to kRecordedWrites spans.
std::size_t encodeJournalHead(std::uint32_t length, std::span<const Span> spans, std::uint8_t* out);

// A journal's head and table of spans, read back. The table stays in the
// bytes it was read from, which outlive it.
struct JournalHead {
  std::uint32_t length = 0;
  std::uint32_t count = 0;
  std::uint64_t bytes = 0;  // B: the sizes of all spans together
  const std::uint8_t* table = nullptr;
  std::size_t headSize() const { return kJournalHeadSize + kJournalSpanSize * count; }
  Span span(std::uint32_t i) const;  // the i-th of the `count` spans
};

// Reads the head of a journal of `size` bytes from its first `available`
// bytes, which `head` points into. False where it is not a whole journal's:
// a wrong magic or count, spans out of order or past the length, or a size
// that is not theirs (a run that died while writing its journal leaves one
// cut short).
bool decodeJournalHead(const std::uint8_t* bytes, std::size_t available, std::uint64_t size,
                       JournalHead& head);

// Whether a file that begins with these bytes (all it holds, when fewer than
// the magic) can be a journal, whole or cut short: it is empty or begins
// with the magic. Nothing else is ever taken for one, nor removed as one.
bool mayBeJournal(const std::uint8_t* bytes, std::size_t size);

enum class JournalVerdict {
  kStale,      // the file is another now (its length, or a byte that is neither): leave it
  kUntouched,  // every byte still the original: nothing was written
  kFinished,   // every byte the new one: the run had written it all
  kTorn,       // some bytes new and some original: write the originals back
};

// What a whole journal says of the file, given a piece at a time: the
// journal's original and new bytes under its spans and what the file holds
// there now. The file is recognised by its length and by those bytes, each
// of which must hold its original or its new value (a crash may tear a span,
// too), not by where it lies: a copy of the folder is put right the same way.
class JournalJudge {
 public:
  void add(const std::uint8_t* originals, const std::uint8_t* replacements, const std::uint8_t* current,
           std::size_t size);
  JournalVerdict verdict() const;

 private:
  bool original_ = false;  // some byte that the run changes still holds its original
  bool changed_ = false;   // some byte holds its new value
  bool stale_ = false;
};

}  // namespace langswap
