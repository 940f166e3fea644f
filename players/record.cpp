#include "players/record.hpp"

#include <algorithm>
#include <cstring>

#include "engine/engine.hpp"
#include "engine/bytes.hpp"
#include "engine/crc32.hpp"
#include "players/state.hpp"

namespace langswap {

namespace {

constexpr std::size_t kFlagsSize = kBlockCount * kFlagSize;
constexpr std::size_t kNumberSize = 4;
constexpr std::size_t kHeaderSize = kRecordMagic.size() + 2 * kNumberSize;
// A section's mark, kind and length, before its content.
constexpr std::size_t kSectionHead = kSectionMark.size() + 2 * kNumberSize;

void putNumber(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + kNumberSize);
  putLittleEndian(bytes.data() + bytes.size() - kNumberSize, value);
}

void putText(std::vector<std::uint8_t>& bytes, const Path& text) {
  putNumber(bytes, static_cast<std::uint32_t>(text.size()));
  for (const PathChar c : text) {
    for (std::size_t i = 0; i < sizeof(PathChar); ++i) {
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> (8 * i)));
    }
  }
}

// Reads fields in order, and says whether every one was there.
class Reader {
 public:
  Reader(const std::uint8_t* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}
  bool whole() const { return whole_; }
  bool atEnd() const { return at_ == end_; }

  std::uint32_t number() {
    if (static_cast<std::size_t>(end_ - at_) < kNumberSize) return fail();
    const std::uint32_t value = littleEndianAt(at_);
    at_ += kNumberSize;
    return value;
  }

  Path text() {
    const std::uint32_t length = number();
    if (static_cast<std::uint64_t>(end_ - at_) < std::uint64_t{length} * sizeof(PathChar)) {
      fail();
      return {};
    }
    Path text;
    for (std::uint32_t k = 0; k < length; ++k) {
      std::uint32_t c = 0;
      for (std::size_t i = 0; i < sizeof(PathChar); ++i) c |= std::uint32_t{*at_++} << (8 * i);
      text += static_cast<PathChar>(c);
    }
    return text;
  }

  void flags(FlagTable& flags) {
    if (static_cast<std::size_t>(end_ - at_) < kFlagsSize) {
      fail();
      return;
    }
    for (Flag& flag : flags) {
      std::copy_n(at_, kFlagSize, flag.begin());
      at_ += kFlagSize;
    }
  }

 private:
  std::uint32_t fail() {
    whole_ = false;
    at_ = end_;
    return 0;
  }

  const std::uint8_t* at_;
  const std::uint8_t* end_;
  bool whole_ = true;
};

template <typename Fill>
void putSection(std::vector<std::uint8_t>& bytes, std::uint32_t kind, Fill fill) {
  const std::size_t start = bytes.size();
  bytes.insert(bytes.end(), kSectionMark.begin(), kSectionMark.end());
  putNumber(bytes, kind);
  putNumber(bytes, 0);  // its length, once it is known
  fill(bytes);
  const auto length = static_cast<std::uint32_t>(bytes.size() - start - kSectionHead);
  putLittleEndian(bytes.data() + start + kSectionHead - kNumberSize, length);
  putNumber(bytes, crc32Of(bytes.data() + start, bytes.size() - start));
}

// Reads the content of a whole section of a kind it knows into `record`;
// false where it is not well formed, or says again what another did.
bool readSection(std::uint32_t kind, const std::uint8_t* content, std::size_t size, Record& record,
                 bool& hasFolder) {
  Reader reader(content, size);
  switch (kind) {
    case kFolderSection:
    case kExtensionSection: {
      const Path text = reader.text();
      if (!reader.whole() || !reader.atEnd() || (kind == kFolderSection && hasFolder)) return false;
      if (kind == kFolderSection) {
        record.folder = text;
        hasFolder = true;
      } else {
        record.extension = text;
      }
      return true;
    }
    case kFileSection: {
      const Path name = reader.text();
      FlagTable flags;
      reader.flags(flags);
      if (!reader.whole() || !reader.atEnd() || name.empty() || record.files.contains(name)) return false;
      record.files.emplace(name, flags);
      return true;
    }
    case kGameSection: {
      const std::uint32_t set = reader.number();
      if (!reader.whole() || !reader.atEnd() || set >= kBlockCount || record.lastSet) return false;
      record.lastSet = set;
      return true;
    }
    default:
      return false;
  }
}

// The records' file names: a hash of the folder's path, which the record
// holds whole too, so that two folders of one hash never mix.
std::string recordNameOf(const Path& folder) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
  for (const PathChar c : folder) {
    hash ^= static_cast<std::uint64_t>(c);
    hash *= 0x100000001b3u;
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string name(16, '0');
  for (std::size_t i = 0; i < name.size(); ++i) name[15 - i] = kDigits[(hash >> (4 * i)) & 0xf];
  return name;
}

Path widen(std::string_view text) { return Path(text.begin(), text.end()); }

constexpr std::string_view kRecordEnding = ".lsrecord";
constexpr std::string_view kFirstRecordEnding = ".record";

bool endsWith(const Path& name, std::string_view ending) {
  return name.size() > ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, PathChar b) { return static_cast<PathChar>(a) == b; });
}

// The bytes of the file open as `fd`, whole; nothing where they cannot be
// read.
std::optional<std::vector<std::uint8_t>> bytesOf(int fd) {
  const std::optional<FileStamp> stamp = stampOf(fd);
  if (!stamp) return std::nullopt;
  std::vector<std::uint8_t> bytes(stamp->length);
  if (!readAt(fd, 0, bytes.data(), stamp->length)) return std::nullopt;
  return bytes;
}

}  // namespace

const FlagTable* Record::find(const Path& name) const {
  const auto found = files.find(name);
  return found == files.end() ? nullptr : &found->second;
}

std::vector<std::uint8_t> encodeRecord(const Record& record) {
  std::vector<std::uint8_t> bytes(kRecordMagic.begin(), kRecordMagic.end());
  putNumber(bytes, kRecordVersion);
  putNumber(bytes, crc32Of(bytes.data(), bytes.size()));
  putSection(bytes, kFolderSection, [&](std::vector<std::uint8_t>& out) { putText(out, record.folder); });
  if (!record.extension.empty()) {
    putSection(bytes, kExtensionSection, [&](std::vector<std::uint8_t>& out) { putText(out, record.extension); });
  }
  for (const auto& file : record.files) {
    putSection(bytes, kFileSection, [&file](std::vector<std::uint8_t>& out) {
      putText(out, file.first);
      for (const Flag& flag : file.second) out.insert(out.end(), flag.begin(), flag.end());
    });
  }
  if (record.lastSet) {
    putSection(bytes, kGameSection, [&](std::vector<std::uint8_t>& out) { putNumber(out, *record.lastSet); });
  }
  for (const std::vector<std::uint8_t>& section : record.kept) bytes.insert(bytes.end(), section.begin(), section.end());
  const auto sections = static_cast<std::uint32_t>(1 + (record.extension.empty() ? 0 : 1) + record.files.size() +
                                                    (record.lastSet ? 1 : 0) + record.kept.size());
  putSection(bytes, kEndSection, [&](std::vector<std::uint8_t>& out) { putNumber(out, sections); });
  return bytes;
}

std::optional<DecodedRecord> decodeRecord(const std::uint8_t* bytes, std::size_t size) {
  if (size < kRecordMagic.size() || std::memcmp(bytes, kRecordMagic.data(), kRecordMagic.size()) != 0) {
    return std::nullopt;
  }
  DecodedRecord decoded;
  std::size_t at = kHeaderSize;
  if (size < kHeaderSize || littleEndianAt(bytes + kHeaderSize - kNumberSize) != crc32Of(bytes, kHeaderSize - kNumberSize)) {
    ++decoded.damaged;
    at = kRecordMagic.size();
  } else {
    decoded.version = littleEndianAt(bytes + kRecordMagic.size());
  }
  bool hasFolder = false;
  bool passing = decoded.damaged > 0;  // within a damaged stretch
  bool ended = false;                  // by an end that counts every section before it
  std::uint32_t sections = 0;
  const auto isMark = [&](std::size_t where) {
    return size - where >= kSectionMark.size() &&
           std::memcmp(bytes + where, kSectionMark.data(), kSectionMark.size()) == 0;
  };
  while (at < size) {
    // A section whose head, content and check all lie within the bytes, and
    // whose check holds.
    std::size_t length = 0;
    bool whole = isMark(at) && size - at >= kSectionHead;
    if (whole) {
      length = littleEndianAt(bytes + at + kSectionHead - kNumberSize);
      whole = size - at - kSectionHead >= std::size_t{length} + kNumberSize &&
              littleEndianAt(bytes + at + kSectionHead + length) == crc32Of(bytes + at, kSectionHead + length);
    }
    if (whole) {
      const std::uint32_t kind = littleEndianAt(bytes + at + kSectionMark.size());
      const std::size_t end = at + kSectionHead + length + kNumberSize;
      if (kind == kEndSection) {
        ended = length == kNumberSize && littleEndianAt(bytes + at + kSectionHead) == sections;
        whole = ended;
      } else if (kind == kFolderSection || kind == kExtensionSection || kind == kFileSection ||
                 kind == kGameSection) {
        whole = readSection(kind, bytes + at + kSectionHead, length, decoded.record, hasFolder);
      } else {
        decoded.record.kept.emplace_back(bytes + at, bytes + end);
      }
      if (whole) {
        ++sections;
        passing = false;
        at = end;
        continue;
      }
    }
    if (!passing) ++decoded.damaged;
    passing = true;
    // The next section begins at the next mark.
    do {
      ++at;
    } while (at < size && !isMark(at));
  }
  if (!ended && !passing) ++decoded.damaged;  // cut short, or sections lost before the end
  return decoded;
}

std::optional<Record> decodeFirstRecord(const std::uint8_t* bytes, std::size_t size) {
  if (size < kFirstRecordMagic.size() + kCheckSize ||
      std::memcmp(bytes, kFirstRecordMagic.data(), kFirstRecordMagic.size()) != 0) {
    return std::nullopt;
  }
  const std::size_t checked = size - kCheckSize;
  if (littleEndianAt(bytes + checked) != crc32Of(bytes, checked)) return std::nullopt;
  Reader reader(bytes + kFirstRecordMagic.size(), checked - kFirstRecordMagic.size());
  Record record;
  record.folder = reader.text();
  record.extension = reader.text();
  const std::uint32_t count = reader.number();
  for (std::uint32_t i = 0; i < count && reader.whole(); ++i) {
    const Path name = reader.text();
    FlagTable flags;
    reader.flags(flags);
    record.files.insert_or_assign(name, flags);
  }
  if (!reader.whole() || !reader.atEnd()) return std::nullopt;
  return record;
}

Path recordPathOf(const Path& records, const Path& folder, bool first) {
  return fileIn(records, recordNameOf(folder).append(first ? kFirstRecordEnding : kRecordEnding));
}

RecordFile::RecordFile(const Path& folder, std::chrono::milliseconds wait) {
  record_.folder = folder;
  records_ = userFolder(UserFolder::kState, "records", true);
  if (records_.empty()) {
    opened_ = Opened::kNoPlace;
    return;
  }
  path_ = recordPathOf(records_, folder);
  shown_ = path_;
  // Two front ends at once take turns with a folder's record: each reads it
  // after the other has written it.
  lock_ = openOrCreate(fileIn(records_, recordNameOf(folder) + ".lock").c_str());
  if (!lock_) {
    opened_ = Opened::kNoPlace;
    return;
  }
  if (lockFile(lock_.get(), wait) != Locking::kLocked) {
    opened_ = Opened::kBusy;
    return;
  }
  // What stands at the name is read as a regular file of this user's, never
  // through a link; anything else is kept as it is and said.
  FoundName found = findJournal(path_.c_str(), lock_.get());
  bool first = false;
  if (found.found == Found::kNothing) {
    const Path before = recordPathOf(records_, folder, true);
    found = findJournal(before.c_str(), lock_.get());
    if (found.found == Found::kNothing) return;  // none yet
    first = true;
    shown_ = before;
  }
  if (found.found != Found::kRegularFile) {
    opened_ = Opened::kUnreadable;
    return;
  }
  const std::optional<std::vector<std::uint8_t>> bytes = bytesOf(found.fd.get());
  if (!bytes) {
    opened_ = Opened::kUnreadable;
    return;
  }
  opened_ = Opened::kDamaged;
  if (first) {
    std::optional<Record> read = decodeFirstRecord(bytes->data(), bytes->size());
    if (!read || read->folder != folder) return;
    record_ = std::move(*read);
    opened_ = Opened::kRead;
    carried_ = true;  // save() writes it under the new name
    return;
  }
  std::optional<DecodedRecord> read = decodeRecord(bytes->data(), bytes->size());
  if (!read) return;
  if (!read->record.folder.empty() && read->record.folder != folder) {
    // Another folder's (copied in, or a folder whose path has the same
    // hash): none of its files are this folder's. One whose folder was lost
    // is still this one's, at its name.
    read->record.files.clear();
    read->damaged = std::max<std::size_t>(read->damaged, 1);
  }
  record_ = std::move(read->record);
  record_.folder = folder;
  if (read->version > kRecordVersion) {
    opened_ = Opened::kNewer;
  } else if (read->damaged == 0) {
    opened_ = Opened::kRead;
  }
}

bool RecordFile::save() {
  if (!writable()) return false;
  const std::vector<std::uint8_t> bytes = encodeRecord(record_);
  const Path fresh = path_ + widen(".new");
  // One left by a front end that died while writing it: this one holds the
  // lock now, so nothing else writes it.
  static_cast<void>(deleteName(fresh.c_str()));
  bool written = false;
  {
    const Descriptor fd = createNew(fresh.c_str());
    if (!fd) return false;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    written = writeAt(fd.get(), 0, bytes.data(), size) == size && syncFile(fd.get());
  }
  if (!written || !replaceName(fresh.c_str(), path_.c_str())) {
    static_cast<void>(deleteName(fresh.c_str()));  // a part of one, which no read trusts
    return false;
  }
  shown_ = path_;
  // Without it a power cut may bring back the record before; it is still
  // whole.
  static_cast<void>(syncFolder(records_.c_str()));
  return true;
}

namespace {

// Calls `each` with the name, the whole sections and the stamp of every
// record in `records` that names its folder, of either format.
template <typename Each>
void forEachRecord(const Path& records, Each each) {
  const std::optional<std::vector<Path>> names = filesIn(records.c_str());
  if (!names) return;
  for (const Path& name : *names) {
    const bool first = endsWith(name, kFirstRecordEnding);
    if (!first && !endsWith(name, kRecordEnding)) continue;
    const Descriptor fd = openToRead(fileIn(records, name).c_str());
    const std::optional<FileStamp> stamp = fd ? stampOf(fd.get()) : std::nullopt;
    const std::optional<std::vector<std::uint8_t>> bytes = fd ? bytesOf(fd.get()) : std::nullopt;
    if (!bytes || !stamp) continue;
    std::optional<Record> read;
    if (first) {
      read = decodeFirstRecord(bytes->data(), bytes->size());
    } else if (std::optional<DecodedRecord> decoded = decodeRecord(bytes->data(), bytes->size())) {
      read = std::move(decoded->record);
    }
    if (!read || read->folder.empty()) continue;
    each(name, *read, *stamp);
  }
}

}  // namespace

OtherRecords::OtherRecords(const Path& records) {
  forEachRecord(records, [this](const Path& name, const Record& read, const FileStamp&) {
    for (const auto& [file, original] : read.files) {
      byFingerprint_[{file, sortedFlags(original)}].push_back({name, read.folder, original});
    }
  });
}

std::optional<Path> lastSetGame(const Path& records) {
  std::optional<Path> last;
  std::int64_t when = 0;
  forEachRecord(records, [&](const Path&, const Record& read, const FileStamp& stamp) {
    if (read.lastSet && (!last || stamp.modified > when)) {
      last = read.folder;
      when = stamp.modified;
    }
  });
  return last;
}

std::vector<OtherRecords::Match> OtherRecords::matching(const Path& name, const FlagTable& flags,
                                                        const Path& except) const {
  const auto found = byFingerprint_.find({name, sortedFlags(flags)});
  if (found == byFingerprint_.end()) return {};
  // What stands at the folder's own names is its own, even where it is
  // another folder's record copied in.
  const std::string own = recordNameOf(except);
  std::vector<Match> matches;
  for (const Entry& entry : found->second) {
    if (entry.folder == except || entry.record.starts_with(Path(own.begin(), own.end()))) continue;
    // A folder's record under both formats, or one copied beside it, holds
    // the same original twice: one match.
    const FlagTable& original = entry.original;  // a name a lambda can take
    const bool known = std::any_of(matches.begin(), matches.end(),
                                   [&original](const Match& match) { return match.original == original; });
    if (!known) matches.push_back({entry.folder, entry.original});
  }
  return matches;
}

}  // namespace langswap
