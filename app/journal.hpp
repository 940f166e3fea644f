// The rollback journal that a run keeps beside the file while it writes: its
// name, its bytes, and what a journal found by a later run says about the
// file. Plain functions over byte buffers; the journal's file operations are
// in journal_file.hpp.
//
// Layout, every number little-endian:
//   8 bytes   kJournalMagic
//   4 bytes   the file's length
//   4 bytes   the number of spans, n (1 to kRecordedWrites + 1)
//   8 n bytes each span's offset and size, in ascending order, apart
//   B bytes   the spans' original bytes, one span after another (B: their sizes)
//   B bytes   the spans' new bytes, in the same order
//   4 bytes   the CRC-32 of every byte before it
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/arguments.hpp"
#include "app/plan.hpp"

namespace langswap {

inline constexpr std::string_view kJournalMagic = "LSJRNL01";
inline constexpr std::size_t kJournalHeadSize = 16;  // the magic, the length, the count
inline constexpr std::size_t kJournalSpanSize = 8;
inline constexpr std::size_t kJournalCheckSize = 4;
// Beside the file NAME the journal is .NAME.langswap-journal: hidden where a
// leading dot hides, and no game names its files so.
inline constexpr std::string_view kJournalSuffix = ".langswap-journal";

// The CRC-32 of IEEE 802.3 (as zlib's crc32) of `size` bytes.
std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t size);

struct JournalPath {
  std::basic_string<ArgChar> folder;   // the file's folder, to sync it
  std::basic_string<ArgChar> journal;  // the journal beside the file
};

// Where the journal of the file at `path` lies: in the same folder, named
// after the path's last component alone, so it can never lie elsewhere.
// Empty paths when `path` ends in a separator (it names no file).
JournalPath journalPathOf(std::basic_string_view<ArgChar> path);

struct JournalBytes {
  std::unique_ptr<std::uint8_t[]> bytes;  // null when there was no memory
  std::size_t size = 0;
};

// The bytes of a journal for a file of `length` bytes whose plan's spans hold
// `originals` and will hold `news` (each one span after another).
JournalBytes encodeJournal(std::uint32_t length, const Plan& plan, const std::uint8_t* originals,
                           const std::uint8_t* news);

// A journal read back and checked: pointers into its bytes.
struct JournalView {
  std::uint32_t length = 0;
  std::uint32_t count = 0;
  std::uint64_t bytes = 0;  // B: the sizes of all spans together
  const std::uint8_t* spans = nullptr;
  const std::uint8_t* originals = nullptr;
  const std::uint8_t* news = nullptr;
  std::uint32_t offsetOf(std::uint32_t span) const;
  std::uint32_t sizeOf(std::uint32_t span) const;
};

// The journal in `bytes`, or nothing when it is not whole: a wrong size or
// magic, a checksum that fails, or spans that are out of order or past the
// length. A run that died while writing its journal leaves such a one.
std::optional<JournalView> decodeJournal(const std::uint8_t* bytes, std::size_t size);

// The largest journal of a file of `length` bytes: a bigger one is not ours.
std::uint64_t largestJournal(std::uint32_t length);

enum class JournalVerdict {
  kStale,      // the file is another now (its length, or a byte that is neither): leave it
  kUntouched,  // every byte still the original: nothing was written
  kFinished,   // every byte the new one: the run had written it all
  kTorn,       // some bytes new and some original: write the originals back
};

// What a whole journal says of a file of `length` bytes whose bytes under the
// journal's spans are `current`, one span after another. The file is
// recognised by its length and by those bytes, each of which must hold its
// original or its new value (a crash may tear a span, too), not by where it
// lies: a copy of the folder is put right the same way.
JournalVerdict judgeJournal(const JournalView& journal, std::uint32_t length,
                            const std::uint8_t* current);

}  // namespace langswap
