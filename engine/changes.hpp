// What a run writes back to the file: the spans that hold the flags that the
// exchange writes, and nothing else but short gaps between them, with the
// bytes they hold before the run and the bytes it writes there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/engine.hpp"
#include "engine/file.hpp"
#include "patch/flags.hpp"

namespace langswap {

// How many flag writes a run records one by one, each a span of its own in
// the journal with its original and new bytes: a file with tens of thousands
// of copies of the flags journals them and nothing between them, in a few
// MiB at most. Past them one span covers the rest, so that a file full of
// copies of the flags takes a bounded number of spans.
inline constexpr std::size_t kRecordedWrites = std::size_t{1} << 16;

class Changes {
 public:
  // The spans, in ascending order and apart: each recorded flag, flags less
  // than a flag's size apart merged into one, and, where the record
  // overflowed, the last one running on to the end of the last flag written.
  // At most kRecordedWrites of them.
  std::span<const Span> spans() const { return {spans_.get(), spanCount_}; }
  std::uint64_t size() const { return size_; }  // of all spans together
  // What the spans hold before the run, one span after another.
  const std::uint8_t* originals() const { return originals_.get(); }

 private:
  friend Outcome readChanges(const Scan&, const FlagWrites&, const ReadBytes&, Changes&);
  friend Outcome readChanges(const FlagWrites&, std::span<const Flag>, const ReadBytes&, Changes&);
  friend class NewBytes;

  // Room for as many as the run needs, made by readChanges.
  std::unique_ptr<Span[]> spans_;
  std::size_t spanCount_ = 0;
  std::uint64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> originals_;
  // What makes the new bytes: the flags recorded, and the exchange, which
  // finds the rest again in the originals of the last span.
  Scan exchange_;
  std::unique_ptr<std::uint32_t[]> recorded_;
  std::size_t recordedCount_ = 0;
  std::uint32_t writeCount_ = 0;  // every flag written, recorded or not
  std::uint32_t lastOffset_ = 0;
  // Where each recorded flag's bytes are given rather than the exchange's:
  // the i-th recorded write puts puts_[i].
  std::unique_ptr<Flag[]> puts_;
};

// Fills `changes` for the flags `writes` that the exchange `exchange` (as it
// began) writes into an image, reading the bytes under the spans through
// `read`. kOutOfMemory where there is no room for them, kCannotRead where
// they cannot be read; `writes.offsets` has room for kRecordedWrites at most.
Outcome readChanges(const Scan& exchange, const FlagWrites& writes, const ReadBytes& read,
                    Changes& changes);

// Fills `changes` for a run that puts `flags[i]` at the i-th offset that
// `writes` records, every write recorded and in ascending order, reading the
// bytes under them through `read`; kOutOfMemory and kCannotRead as above.
Outcome readChanges(const FlagWrites& writes, std::span<const Flag> flags, const ReadBytes& read,
                    Changes& changes);

// The bytes that the run writes over the spans, one span after another,
// made a piece at a time, in order, from the originals: the stretch past the
// record is found again by the exchange, so a run holds the bytes of its
// spans once, whatever their size.
class NewBytes {
 public:
  explicit NewBytes(const Changes& changes);
  // Puts the next `size` new bytes into `out`.
  void next(std::uint8_t* out, std::uint32_t size);

 private:
  bool advance();

  const Changes& changes_;
  std::uint64_t made_ = 0;      // how many bytes it has given
  std::size_t writes_ = 0;      // how many flags it has found
  std::size_t span_ = 0;        // the span of the flag found last
  std::uint64_t spanAt_ = 0;    // where that span's bytes begin among all
  Scan rest_;                   // the exchange past the record
  Piece stretch_;
  std::uint64_t flagAt_ = 0;    // the flag found last: where its bytes begin among all
  const Flag* flag_ = nullptr;  // and what it writes, or null after the last
};

}  // namespace langswap
