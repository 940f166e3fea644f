#include "engine/changes.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace langswap {

namespace {

// Spans this close, within this many bytes from the first one's start to the
// last one's end, are read in one call: thousands of flags a page or so
// apart cost a call a window, not a call a flag, and a few bytes more.
constexpr std::uint32_t kReadGap = 4096;
constexpr std::uint32_t kReadWindow = 16384;

}  // namespace

Outcome readChanges(const Scan& exchange, const FlagWrites& writes, const ReadBytes& read,
                    Changes& changes) {
  assert(writes.offsets.size() <= kRecordedWrites);
  Changes& c = changes;
  c.puts_.reset();
  c.spanCount_ = 0;
  c.size_ = 0;
  const std::size_t recorded = std::min<std::size_t>(writes.count, writes.offsets.size());
  // There are never more spans than recorded flags, but for the one past an
  // empty record.
  c.spans_.reset(new (std::nothrow) Span[std::max<std::size_t>(recorded, 1)]);
  c.recorded_.reset(new (std::nothrow) std::uint32_t[std::max<std::size_t>(recorded, 1)]);
  if (!c.spans_ || !c.recorded_) return Outcome::kOutOfMemory;
  // Flags come in ascending order and never overlap, so spans do too.
  const auto add = [&c](std::uint32_t from, std::uint32_t to) {
    if (c.spanCount_ > 0) {
      Span& previous = c.spans_[c.spanCount_ - 1];
      if (from - previous.end() < kFlagSize) {
        c.size_ += to - previous.end();
        previous.size = to - previous.offset;
        return;
      }
    }
    c.spans_[c.spanCount_++] = {from, to - from};
    c.size_ += to - from;
  };
  for (std::size_t i = 0; i < recorded; ++i) add(writes.offsets[i], writes.offsets[i] + kFlagSize);
  if (writes.count > recorded) {
    // It begins where the last recorded flag ends, so it joins that flag's
    // span: there are never more spans than recorded flags.
    add(recorded == 0 ? kChainStart : writes.offsets[recorded - 1] + kFlagSize,
        writes.lastOffset + kFlagSize);
  }
  if (c.size_ > SIZE_MAX) return Outcome::kOutOfMemory;
  c.originals_.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(c.size_, 1)]);
  if (!c.originals_) return Outcome::kOutOfMemory;
  std::uint8_t* next = c.originals_.get();
  std::array<std::uint8_t, kReadWindow> window;
  for (std::size_t first = 0; first < c.spanCount_;) {
    const Span& from = c.spans_[first];
    std::size_t last = first;
    while (last + 1 < c.spanCount_ && c.spans_[last + 1].offset - c.spans_[last].end() <= kReadGap &&
           c.spans_[last + 1].end() - from.offset <= kReadWindow) {
      ++last;
    }
    if (last == first) {
      if (!read(from.offset, next, from.size)) return Outcome::kCannotRead;
      next += from.size;
    } else {
      const auto size = static_cast<std::uint32_t>(c.spans_[last].end() - from.offset);
      if (!read(from.offset, window.data(), size)) return Outcome::kCannotRead;
      for (std::size_t i = first; i <= last; ++i) {
        next = std::copy_n(window.data() + (c.spans_[i].offset - from.offset), c.spans_[i].size, next);
      }
    }
    first = last + 1;
  }
  c.exchange_ = exchange;
  std::copy_n(writes.offsets.begin(), recorded, c.recorded_.get());
  c.recordedCount_ = recorded;
  c.writeCount_ = writes.count;
  c.lastOffset_ = writes.lastOffset;
  return Outcome::kDone;
}

Outcome readChanges(const FlagWrites& writes, std::span<const Flag> flags, const ReadBytes& read,
                    Changes& changes) {
  assert(writes.count == flags.size() && writes.count <= writes.offsets.size());
  if (const Outcome kept = readChanges(Scan{}, writes, read, changes); kept != Outcome::kDone) return kept;
  changes.puts_.reset(new (std::nothrow) Flag[std::max<std::size_t>(flags.size(), 1)]);
  if (!changes.puts_) return Outcome::kOutOfMemory;
  std::copy(flags.begin(), flags.end(), changes.puts_.get());
  return Outcome::kDone;
}

NewBytes::NewBytes(const Changes& changes) : changes_(changes) { advance(); }

// Finds the next flag written, in ascending order: the recorded ones, then
// those that the exchange finds again past them. False after the last.
bool NewBytes::advance() {
  const Changes& c = changes_;
  std::uint32_t offset = 0;
  if (writes_ < c.recordedCount_) {
    offset = c.recorded_[writes_];
    // The exchange writes block `language`'s flag over the first copy it
    // matches, block 0's over the second, and so on; a run that puts given
    // flags writes each its own.
    flag_ = c.puts_ ? &c.puts_[writes_] : &c.exchange_.rows[(writes_ + 1) % 2];
  } else if (writes_ < c.writeCount_) {
    if (writes_ == c.recordedCount_) {
      // The stretch past the record: from the end of the last recorded flag,
      // where the exchange is free, to the end of the last flag written, in
      // the originals of the last span.
      rest_ = c.exchange_;
      rest_.phase = c.recordedCount_ % 2;
      rest_.freeAt = c.recordedCount_ == 0 ? kChainStart
                                           : c.recorded_[c.recordedCount_ - 1] + kFlagSize;
      const Span& last = c.spans_[c.spanCount_ - 1];
      const std::uint64_t lastAt = c.size_ - last.size;
      stretch_ = {c.originals_.get() + lastAt + (rest_.freeAt - last.offset), rest_.freeAt,
                  c.lastOffset_ + kFlagSize - rest_.freeAt, true};
    }
    FlagWrite write;
    [[maybe_unused]] const bool found = nextWrite(rest_, stretch_, write);
    assert(found && write.offset <= c.lastOffset_);
    offset = write.offset;
    flag_ = write.flag;
  } else {
    flag_ = nullptr;
    return false;
  }
  ++writes_;
  // The flags and the spans ascend: the flag lies in this span or a later one.
  while (c.spans_[span_].end() <= offset) spanAt_ += c.spans_[span_++].size;
  flagAt_ = spanAt_ + (offset - c.spans_[span_].offset);
  return true;
}

void NewBytes::next(std::uint8_t* out, std::uint32_t size) {
  const std::uint64_t from = made_;
  const std::uint64_t to = made_ + size;
  assert(to <= changes_.size());
  std::memcpy(out, changes_.originals() + from, size);
  // Every flag that reaches into [from, to) goes over it; one that runs on
  // past `to` is finished in the next piece.
  while (flag_ != nullptr && flagAt_ < to) {
    const std::uint64_t begin = std::max(flagAt_, from);
    const std::uint64_t end = std::min(flagAt_ + kFlagSize, to);
    std::memcpy(out + (begin - from), flag_->data() + (begin - flagAt_), end - begin);
    if (flagAt_ + kFlagSize > to) break;
    advance();
  }
  made_ = to;
}

}  // namespace langswap
