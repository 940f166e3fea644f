#include "players/record.hpp"

#include <algorithm>
#include <cstring>

#include "engine/engine.hpp"
#include "engine/journal.hpp"

namespace langswap {

namespace {

constexpr std::size_t kFlagsSize = kBlockCount * kFlagSize;

void putNumber(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putText(std::vector<std::uint8_t>& bytes, const Path& text) {
  putNumber(bytes, static_cast<std::uint32_t>(text.size()));
  for (const PathChar c : text) {
    for (std::size_t i = 0; i < sizeof(PathChar); ++i) {
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> (8 * i)));
    }
  }
}

// Reads a record's fields in order, and says whether every one was there.
class Reader {
 public:
  Reader(const std::uint8_t* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}
  bool whole() const { return whole_; }

  std::uint32_t number() {
    if (end_ - at_ < 4) return fail();
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{*at_++} << (8 * i);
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

  bool atEnd() const { return at_ == end_; }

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

}  // namespace

const FlagTable* Record::find(const Path& name) const {
  const auto found = std::find_if(files.begin(), files.end(),
                                  [&name](const RecordedFile& file) { return file.name == name; });
  return found == files.end() ? nullptr : &found->original;
}

void Record::forget(const Path& name) {
  std::erase_if(files, [&name](const RecordedFile& file) { return file.name == name; });
}

std::vector<std::uint8_t> encodeRecord(const Record& record) {
  std::vector<std::uint8_t> bytes(kRecordMagic.begin(), kRecordMagic.end());
  putText(bytes, record.folder);
  putText(bytes, record.extension);
  putNumber(bytes, static_cast<std::uint32_t>(record.files.size()));
  for (const RecordedFile& file : record.files) {
    putText(bytes, file.name);
    for (const Flag& flag : file.original) bytes.insert(bytes.end(), flag.begin(), flag.end());
  }
  putNumber(bytes, crc32Of(bytes.data(), bytes.size()));
  return bytes;
}

std::optional<Record> decodeRecord(const std::uint8_t* bytes, std::size_t size) {
  if (size < kRecordMagic.size() + kJournalCheckSize ||
      std::memcmp(bytes, kRecordMagic.data(), kRecordMagic.size()) != 0) {
    return std::nullopt;
  }
  const std::size_t checked = size - kJournalCheckSize;
  Reader check(bytes + checked, kJournalCheckSize);
  if (check.number() != crc32Of(bytes, checked)) return std::nullopt;
  Reader reader(bytes + kRecordMagic.size(), checked - kRecordMagic.size());
  Record record;
  record.folder = reader.text();
  record.extension = reader.text();
  const std::uint32_t count = reader.number();
  for (std::uint32_t i = 0; i < count && reader.whole(); ++i) {
    RecordedFile file;
    file.name = reader.text();
    reader.flags(file.original);
    record.files.push_back(std::move(file));
  }
  if (!reader.whole() || !reader.atEnd()) return std::nullopt;
  return record;
}

RecordFile::RecordFile(const Path& folder, std::chrono::milliseconds wait) {
  record_.folder = folder;
  records_ = userFolder(UserFolder::kState, "records", true);
  if (records_.empty()) {
    opened_ = Opened::kNoPlace;
    return;
  }
  const std::string name = recordNameOf(folder);
  path_ = fileIn(records_, name + ".record");
  // Two front ends at once take turns with a folder's record: each reads it
  // after the other has written it.
  lock_ = openOrCreate(fileIn(records_, name + ".lock").c_str());
  if (!lock_) {
    opened_ = Opened::kNoPlace;
    return;
  }
  if (lockFile(lock_.get(), wait) != Locking::kLocked) {
    opened_ = Opened::kBusy;
    return;
  }
  const Descriptor fd = openToRead(path_.c_str());
  if (!fd) return;  // none yet
  const std::optional<FileStamp> stamp = stampOf(fd.get());
  std::vector<std::uint8_t> bytes(stamp ? stamp->length : 0);
  std::optional<Record> read;
  if (stamp && readAt(fd.get(), 0, bytes.data(), stamp->length)) read = decodeRecord(bytes.data(), bytes.size());
  if (!read || read->folder != folder) {
    opened_ = Opened::kCorrupt;
    return;
  }
  record_ = std::move(*read);
  opened_ = Opened::kRead;
}

bool RecordFile::save() {
  if (opened_ == Opened::kBusy || opened_ == Opened::kNoPlace) return false;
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
  // Without it a power cut may bring back the record before; it is still
  // whole.
  static_cast<void>(syncFolder(records_.c_str()));
  return true;
}

}  // namespace langswap
