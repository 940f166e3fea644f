#include "engine/engine.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/changes.hpp"
#include "engine/commit.hpp"
#include "engine/file.hpp"
#include "engine/folder.hpp"
#include "engine/recovery.hpp"
#include "engine/scan.hpp"
#include "engine/signals.hpp"
#include "engine/switches.hpp"

namespace langswap {

namespace {

// The file as a run holds it: open, its turn taken, and put right.
struct HeldFile {
  Descriptor ownLock;  // where the file system cannot lock the file itself; goes last
  File file;
  int fd = -1;
  JournalPlaces journals;
};

Report ended(Outcome outcome, OpenFailure failure = OpenFailure::kNone) {
  Report report;
  report.outcome = outcome;
  report.openFailure = failure;
  return report;
}

// Opens the file at `path`, takes its turn and puts it right.
Report holdFile(const PathChar* path, const Options& options, HeldFile& held) {
  OpenedFile opened = openFile(path);
  if (!opened.file) return ended(Outcome::kCannotOpen, opened.failure);
  held.file = std::move(opened.file);
  held.fd = descriptorOf(held.file.get());
  // A second run on the same file waits here, and then works on our result.
  // Where the file system cannot lock, runs of this user take turns by a
  // lock of their own.
  Locking locking = lockFile(held.fd, options.lockWait);
  if (locking == Locking::kCannotLock) locking = lockOfOurOwn(held.fd, options.lockWait, held.ownLock);
  if (locking == Locking::kInUse) return ended(Outcome::kInUse);
  if (locking != Locking::kLocked) return ended(Outcome::kCannotLock);
  // A run that died while it wrote the file left a journal: the file is put
  // right before this run looks at it.
  held.journals = journalPlacesOf(path, held.fd);
  Recovery recovery = putRight(held.fd, held.journals);
  Report report = ended(recovery.outcome);
  report.putRight = recovery.putRight;
  report.journalOwner = std::move(recovery.journalOwner);
  return report;
}

// Reads bytes of the file open as `fd`.
ReadBytes readerOf(int fd) {
  return [fd](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) { return readAt(fd, offset, bytes, size); };
}

// What a run reads first, holding the file: its stamp, and where the run
// asks for them, its flags and where its blocks start.
struct FirstRead {
  FileStamp stamp;
  FlagTable flags;
  BlockStarts starts{};
  // The bytes of each head as the walk read them (its flag, and for blocks
  // 0 to 8 its body's length), where and how many: for a scan later in the same
  // run, which walks the same heads and need not read them again.
  std::array<std::array<std::uint8_t, kBodyLengthOffset + kBodyLengthSize>, kBlockCount> heads{};
  std::array<std::uint32_t, kBlockCount> headOffsets{};
  std::array<std::uint32_t, kBlockCount> headSizes{};
};

// Holds the file at `path` (holdFile) and takes its stamp; with `chain`,
// reads its flags and block starts too, and refuses a file whose flags are
// not options.expect (kNotAsRead).
Report startRun(const PathChar* path, const Options& options, bool chain, HeldFile& held, FirstRead& first) {
  Report report = holdFile(path, options, held);
  if (report.outcome != Outcome::kDone) return report;
  const std::optional<FileStamp> stamp = stampOf(held.fd);
  if (!stamp) {
    report.outcome = Outcome::kCannotRead;
    return report;
  }
  first.stamp = *stamp;
  if (!chain) return report;
  // The walk reads each head once, in block order.
  std::size_t head = 0;
  const ReadBytes read = [&held, &first, &head](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
    if (!readAt(held.fd, offset, bytes, size)) return false;
    if (head < kBlockCount && size <= first.heads[head].size()) {
      std::copy_n(bytes, size, first.heads[head].begin());
      first.headOffsets[head] = offset;
      first.headSizes[head] = size;
    }
    ++head;
    return true;
  };
  switch (walkChain(stamp->length, first.flags, read, &first.starts)) {
    case Chain::kBroken:
      report.outcome = Outcome::kNoChain;
      break;
    case Chain::kUnread:
      report.outcome = Outcome::kCannotRead;
      break;
    case Chain::kWhole:
      if (options.expect && first.flags != *options.expect) report.outcome = Outcome::kNotAsRead;
      break;
  }
  return report;
}

// Whether the exchange that wrote `writes`, in a file whose blocks start at
// `starts`, writes the flags of block 0 and of block `language` and nothing
// else. Its first write is block 0's own flag, where the scan begins; so it
// writes twice, the second time at the start of block `language`.
bool writesOnlyTheHeads(const FlagWrites& writes, const BlockStarts& starts, int language) {
  return writes.count == 2 && writes.offsets[1] == starts[static_cast<std::size_t>(language)];
}

// Reads bytes of the file open as `fd` as they would be with its block
// heads, which start at `first.starts`, holding `heads`: the file as switches
// that wrote nothing but the heads would leave it, before any is written. A
// head that the run's first walk read, asked for again as the walk asked
// for it, comes from that read: the same run holds the file, and the stamp
// taken before that walk is checked again before any write.
ReadBytes arrangedReaderOf(int fd, const FirstRead& first, const FlagTable& heads) {
  const BlockStarts& starts = first.starts;
  return [fd, &first, &starts, &heads](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
    bool known = false;
    for (std::size_t k = 0; k < kBlockCount && !known; ++k) {
      known = offset == first.headOffsets[k] && size != 0 && size <= first.headSizes[k];
      if (known) std::copy_n(first.heads[k].begin(), size, bytes);
    }
    if (!known && !readAt(fd, offset, bytes, size)) return false;
    const std::uint64_t end = std::uint64_t{offset} + size;
    for (std::size_t k = 0; k < kBlockCount; ++k) {
      const std::uint64_t from = std::max<std::uint64_t>(starts[k], offset);
      const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{starts[k]} + kFlagSize, end);
      for (std::uint64_t at = from; at < to; ++at) bytes[at - offset] = heads[k][at - starts[k]];
    }
    return true;
  };
}

// The end of every run: `changes` written back, where the file is still the
// one whose stamp was `stamp`. A file that another program changed while the
// run read it (cut short, grown, written, even given its length back) is not
// the file that the scan saw. Nothing has been written before this, so every
// failure before it left the file as it was; from here on the run is not
// interrupted: the room it reserves is given back if it refuses, and it says
// kDone only once the write, the sync and the close all succeeded.
Outcome finishRun(HeldFile& held, const FileStamp& stamp, const Changes& changes, Holding holding) {
  if (stampOf(held.fd) != stamp) return Outcome::kCannotRead;
  const HeldSignals signals(holding);
  return writeBack(std::move(held.file), changes, held.journals, stamp.length);
}

}  // namespace

Report switchLanguage(const PathChar* path, int language, const Options& options) {
  const auto step = [&options](Step at) {
    if (options.atStep) options.atStep(at);
  };
  HeldFile held;
  FirstRead first;
  // The scan finds the flags itself: the chain is read first only for the
  // checks that need it.
  Report report = startRun(path, options, options.expect.has_value() || options.headsOnly, held, first);
  if (report.outcome != Outcome::kDone) return report;
  const auto end = [&report](Outcome outcome) {
    report.outcome = outcome;
    return report;
  };
  const FileStamp& before = first.stamp;
  const ReadBytes read = readerOf(held.fd);
  step(Step::kBeforeScan);
  FileScan scan;
  if (const Outcome scanned = scanFile(held.fd, before.length, language, scan);
      scanned != Outcome::kDone) {
    return end(scanned);
  }
  if (options.headsOnly && !writesOnlyTheHeads(scan.writes, first.starts, language)) {
    return end(Outcome::kFlagCopies);
  }
  // Only the spans that the scan changes go back to the file, and what they
  // hold now is kept for an undo.
  Changes changes;
  if (const Outcome kept = readChanges(scan.exchange, scan.writes, read, changes);
      kept != Outcome::kDone) {
    return end(kept);
  }
  step(Step::kAfterScan);
  return end(finishRun(held, before, changes, options.holding));
}

Report putFlag(const PathChar* path, int block, const Flag& flag, const Options& options) {
  HeldFile held;
  FirstRead first;
  Report report = startRun(path, options, true, held, first);
  if (report.outcome != Outcome::kDone) return report;
  const auto end = [&report](Outcome outcome) {
    report.outcome = outcome;
    return report;
  };
  if (options.atStep) options.atStep(Step::kAfterScan);
  // One write, of `flag`: the changes of an exchange whose first recorded
  // write is the head of `block` and whose rows are both `flag`.
  Scan exchange;
  exchange.rows = {flag, flag};
  std::array<std::uint32_t, 1> offsets{};
  FlagWrites writes{offsets};
  recordWrite(writes, first.starts[static_cast<std::size_t>(block)]);
  Changes changes;
  if (const Outcome kept = readChanges(exchange, writes, readerOf(held.fd), changes); kept != Outcome::kDone) {
    return end(kept);
  }
  return end(finishRun(held, first.stamp, changes, options.holding));
}

namespace {

// A file whose arrangement has been read and scanned: held, with the changes
// that its run writes back, none where it holds the target already.
struct Arranged {
  HeldFile held;
  FirstRead first;
  Changes changes;
  bool write = false;
};

// arrangeFlags up to its write-back.
Report arrange(const PathChar* path, const FlagTable& target, const Options& options, Arranged& arranged) {
  const auto step = [&options](Step at) {
    if (options.atStep) options.atStep(at);
  };
  HeldFile& held = arranged.held;
  FirstRead& first = arranged.first;
  Report report = startRun(path, options, true, held, first);
  if (report.outcome != Outcome::kDone) return report;
  const auto end = [&report](Outcome outcome) {
    report.outcome = outcome;
    return report;
  };
  const std::optional<std::vector<int>> switches = switchesTo(first.flags, target);
  if (!switches) return end(Outcome::kNotAsRead);
  if (switches->empty()) return report;
  step(Step::kBeforeScan);
  // Each switch's exchange scan, over the file as the switches before it
  // leave its heads, writes the two heads alone, as switchLanguage with
  // Options::headsOnly asks; and then the arrangement is the heads' flags.
  const std::uint32_t length = first.stamp.length;
  const std::uint32_t size = std::max(std::min(kPieceSize, length), kFlagSize);
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
  if (!buffer) return end(Outcome::kOutOfMemory);
  FlagTable heads = first.flags;
  for (const int language : *switches) {
    Scan exchange;
    std::array<std::uint32_t, 2> offsets{};
    FlagWrites writes{offsets};
    if (const Outcome scanned = scanPieces(length, language, std::span(buffer.get(), size),
                                           arrangedReaderOf(held.fd, first, heads), exchange, writes);
        scanned != Outcome::kDone) {
      return end(scanned);
    }
    if (!writesOnlyTheHeads(writes, first.starts, language)) return end(Outcome::kFlagCopies);
    heads = afterSwitch(heads, language);
  }
  // One write a head whose flag changes, each with its own flag: the spans
  // of one journal.
  std::array<std::uint32_t, kBlockCount> offsets{};
  FlagWrites writes{offsets};
  std::array<Flag, kBlockCount> puts{};
  for (std::size_t k = 0; k < kBlockCount; ++k) {
    if (target[k] == first.flags[k]) continue;
    puts[writes.count] = target[k];
    recordWrite(writes, first.starts[k]);
  }
  if (const Outcome kept =
          readChanges(writes, std::span(puts.data(), writes.count), readerOf(held.fd), arranged.changes);
      kept != Outcome::kDone) {
    return end(kept);
  }
  arranged.write = true;
  step(Step::kAfterScan);
  return report;
}

}  // namespace

Report arrangeFlags(const PathChar* path, const FlagTable& target, const Options& options) {
  Arranged arranged;
  Report report = arrange(path, target, options, arranged);
  if (report.outcome != Outcome::kDone || !arranged.write) return report;
  report.outcome = finishRun(arranged.held, arranged.first.stamp, arranged.changes, options.holding);
  return report;
}

std::size_t arrangeFlagsTogether(std::span<const Arrangement> files, const Options& options, std::span<Report> reports,
                                 const std::function<bool()>& more) {
  bool stopped = false;
  std::size_t begun = 0;
  std::size_t count = 0;
  for (std::size_t from = 0; from < files.size() && !stopped; from += count) {
    count = std::min(kTogether, files.size() - from);
    std::vector<Arranged> arranged(count);
    std::vector<Together> together;
    std::vector<std::size_t> of;  // each one's index among `files`
    together.reserve(count);
    const JournalPlace* journal = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
      if (more && !more()) {
        stopped = true;
        count = i;
        break;
      }
      ++begun;
      const Arrangement& file = files[from + i];
      Options own = options;
      own.expect = file.expect;
      Arranged& it = arranged[i];
      Report& report = reports[from + i];
      report = arrange(file.path, file.target, own, it);
      // Out of descriptors while others are held: the piece ends before
      // this file, which the next one begins with.
      if (i > 0 && (report.outcome == Outcome::kTooManyOpen ||
                    (report.outcome == Outcome::kCannotOpen && report.openFailure == OpenFailure::kTooManyOpen))) {
        it.held = HeldFile();
        --begun;
        count = i;
        break;
      }
      if (report.outcome != Outcome::kDone || !it.write) continue;
      const JournalPlaces& places = it.held.journals;
      // A file of more than one name, of another folder, or of changes no
      // entry holds, goes by its own run, and its own journals.
      if (journal == nullptr && !places.batch.journal.empty()) journal = &places.batch;
      if (places.moreNames || journal == nullptr || places.batch.journal != journal->journal ||
          !togetherable(it.changes, it.first.stamp.length, places.name)) {
        report.outcome = finishRun(it.held, it.first.stamp, it.changes, options.holding);
        continue;
      }
      together.push_back({nullptr, &it.changes, it.first.stamp.length, places.name, Outcome::kDone});
      of.push_back(i);
    }
    if (together.empty()) continue;
    // Every file still the one read, as finishRun checks; the rest are
    // written together. One that another program changed since its check,
    // while the others were checked, is not written: not the file read.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < together.size(); ++j) {
      Arranged& it = arranged[of[j]];
      if (stampOf(it.held.fd) != it.first.stamp) {
        reports[from + of[j]].outcome = Outcome::kNotAsRead;
        continue;
      }
      together[j].file = std::move(it.held.file);
      if (kept != j) {
        together[kept] = std::move(together[j]);
        of[kept] = of[j];
      }
      ++kept;
    }
    together.resize(kept);
    of.resize(kept);
    const HeldSignals signals(options.holding);
    const bool joined = writeTogether(*journal, together);
    for (std::size_t j = 0; j < together.size(); ++j) {
      Arranged& it = arranged[of[j]];
      Outcome outcome = together[j].outcome;
      // Where the journal could not be made, each goes by its own run; one
      // refused before it keeps its outcome, but for want of a descriptor,
      // which its own run may find now that the others' are closed.
      if (together[j].file && ((!joined && outcome == Outcome::kDone) || outcome == Outcome::kTooManyOpen)) {
        outcome = writeBack(std::move(together[j].file), it.changes, it.held.journals, it.first.stamp.length);
      }
      reports[from + of[j]].outcome = outcome;
    }
  }
  return begun;
}

Report readFlags(const PathChar* path, FlagTable& flags, const Options& options) {
  HeldFile held;
  FirstRead first;
  const Report report = startRun(path, options, true, held, first);
  flags = first.flags;
  return report;
}

}  // namespace langswap
