#include "players/record.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/journal.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

#if defined(_WIN32)
#define P(text) L##text
#else
#define P(text) text
#endif

using Bytes = std::vector<std::uint8_t>;

FlagTable lettersFrom(char first) {
  FlagTable flags;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) flags[k] = flagOf(static_cast<std::uint8_t>(static_cast<std::uint32_t>(first) + k));
  return flags;
}

Record sampleRecord() {
  Record record;
  record.folder = P("/home/player/Games/\xed\x95\x9c/text");
  record.extension = P(".dat");
  record.files.emplace(P("menu.dat"), lettersFrom('A'));
  record.files.emplace(P("a name, with; signs = and \xc3\xa9"), lettersFrom('a'));
  record.files.emplace(P("story.dat"), lettersFrom('0'));
  record.lastSet = 8;
  return record;
}

void putNumber(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putText(Bytes& bytes, const Path& text) {
  putNumber(bytes, static_cast<std::uint32_t>(text.size()));
  for (const PathChar c : text) {
    for (std::size_t i = 0; i < sizeof(PathChar); ++i) {
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> (8 * i)));
    }
  }
}

// A section of `kind` around `content`, its check right.
Bytes section(std::uint32_t kind, const Bytes& content) {
  Bytes bytes(kSectionMark.begin(), kSectionMark.end());
  putNumber(bytes, kind);
  putNumber(bytes, static_cast<std::uint32_t>(content.size()));
  bytes.insert(bytes.end(), content.begin(), content.end());
  putNumber(bytes, crc32Of(bytes.data(), bytes.size()));
  return bytes;
}

Bytes textOf(const Path& text) {
  Bytes bytes;
  putText(bytes, text);
  return bytes;
}

Bytes fileContent(const Path& name, const FlagTable& flags) {
  Bytes bytes = textOf(name);
  for (const Flag& flag : flags) bytes.insert(bytes.end(), flag.begin(), flag.end());
  return bytes;
}

// A record of the given sections, with its header and an end that counts
// them.
Bytes recordOf(const std::vector<Bytes>& sections) {
  Bytes bytes(kRecordMagic.begin(), kRecordMagic.end());
  putNumber(bytes, kRecordVersion);
  putNumber(bytes, crc32Of(bytes.data(), bytes.size()));
  for (const Bytes& s : sections) bytes.insert(bytes.end(), s.begin(), s.end());
  Bytes count;
  putNumber(count, static_cast<std::uint32_t>(sections.size()));
  const Bytes end = section(kEndSection, count);
  bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

std::set<Path> namesOf(const Record& record) {
  std::set<Path> names;
  for (const auto& [name, original] : record.files) names.insert(name);
  return names;
}

TEST(Record, DecodesWhatItEncoded) {
  Record record = sampleRecord();
  // A section of a kind a later version adds is kept, and written back.
  record.kept.push_back(section(99, Bytes{1, 2, 3}));
  const Bytes bytes = encodeRecord(record);
  const std::optional<DecodedRecord> read = decodeRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->damaged, 0u);
  EXPECT_EQ(read->version, kRecordVersion);
  EXPECT_EQ(read->record.folder, record.folder);
  EXPECT_EQ(read->record.extension, record.extension);
  EXPECT_EQ(read->record.files, record.files);
  EXPECT_EQ(read->record.lastSet, 8u);
  EXPECT_EQ(*read->record.find(P("menu.dat")), lettersFrom('A'));
  EXPECT_EQ(read->record.find(P("other.dat")), nullptr);
  EXPECT_EQ(encodeRecord(read->record), bytes);
}

// One changed byte costs at most the section it lies in: every other file
// is still read, and the damage is said.
TEST(Record, AChangedByteCostsOnlyTheFileItLiesIn) {
  const Record record = sampleRecord();
  const Bytes bytes = encodeRecord(record);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    Bytes changed = bytes;
    changed[at] ^= 0x04;
    const std::optional<DecodedRecord> read = decodeRecord(changed.data(), changed.size());
    if (at < kRecordMagic.size()) {
      EXPECT_FALSE(read) << "byte " << at;  // no record at all
      continue;
    }
    ASSERT_TRUE(read) << "byte " << at;
    EXPECT_GE(read->damaged, 1u) << "byte " << at;
    EXPECT_GE(read->record.files.size(), record.files.size() - 1) << "byte " << at;
    for (const auto& [name, original] : read->record.files) {
      EXPECT_EQ(record.files.at(name), original) << "byte " << at;
    }
  }
}

// A record cut short anywhere is never taken for a whole one, and keeps the
// files that lie whole before the cut.
TEST(Record, ARecordCutShortIsSaidToBe) {
  const Bytes bytes = encodeRecord(sampleRecord());
  std::size_t before = 0;
  for (std::size_t size = kRecordMagic.size(); size < bytes.size(); ++size) {
    const std::optional<DecodedRecord> read = decodeRecord(bytes.data(), size);
    ASSERT_TRUE(read) << "cut to " << size;
    EXPECT_GE(read->damaged, 1u) << "cut to " << size;
    EXPECT_GE(read->record.files.size(), before) << "cut to " << size;
    before = read->record.files.size();
  }
  EXPECT_EQ(before, 3u);
  EXPECT_FALSE(decodeRecord(bytes.data(), 3));
}

// Sections whose checks hold but whose contents do not make sense are
// damage too, and cost only themselves.
TEST(Record, ASoundCheckOverABadStructureIsDamage) {
  const Bytes folder = section(kFolderSection, textOf(P("/game")));
  const Bytes menu = section(kFileSection, fileContent(P("menu.dat"), lettersFrom('A')));
  Bytes longName = fileContent(P("x.dat"), lettersFrom('A'));
  longName[0] = 200;  // a name longer than the section
  Bytes extra = fileContent(P("x.dat"), lettersFrom('A'));
  extra.push_back(0);
  Bytes shortFlags = fileContent(P("x.dat"), lettersFrom('A'));
  shortFlags.pop_back();
  const struct {
    const char* what;
    std::vector<Bytes> sections;
    std::size_t damaged;
  } cases[] = {
      {"a whole record", {folder, menu}, 0},
      {"a name past its section", {folder, section(kFileSection, longName), menu}, 1},
      {"a byte after the flags", {folder, section(kFileSection, extra), menu}, 1},
      {"flags cut short", {folder, section(kFileSection, shortFlags), menu}, 1},
      {"a file without a name", {folder, section(kFileSection, fileContent(P(""), lettersFrom('A'))), menu}, 1},
      {"a file twice", {folder, menu, menu}, 1},
      {"a second folder", {folder, section(kFolderSection, textOf(P("/other"))), menu}, 1},
      {"a folder of no text", {section(kFolderSection, Bytes{1, 0}), menu}, 1},
      {"a byte after the folder", {[] {
         Bytes text = textOf(P("/game"));
         text.push_back(0);
         return section(kFolderSection, text);
       }(), menu}, 1},
      {"a language past the table", {folder, section(kGameSection, Bytes{10, 0, 0, 0}), menu}, 1},
      {"a language cut short", {folder, section(kGameSection, Bytes{1, 0, 0}), menu}, 1},
      {"a second language", {folder, section(kGameSection, Bytes{1, 0, 0, 0}),
                             section(kGameSection, Bytes{2, 0, 0, 0}), menu}, 1},
      {"a length past the end", {folder, menu, Bytes{'L', 'S', 'E', '2', 3, 0, 0, 0, 255, 255, 255, 255}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = recordOf(c.sections);
    const std::optional<DecodedRecord> read = decodeRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->damaged > 0, c.damaged > 0);
    EXPECT_EQ(namesOf(read->record), std::set<Path>{P("menu.dat")});
    EXPECT_EQ(*read->record.find(P("menu.dat")), lettersFrom('A'));
  }
  // Bytes after the end are no part of a record that was written whole.
  Bytes after = recordOf({folder, menu});
  after.push_back(0);
  const std::optional<DecodedRecord> trailing = decodeRecord(after.data(), after.size());
  ASSERT_TRUE(trailing);
  EXPECT_GE(trailing->damaged, 1u);
  // The end counts the sections: one lost from between whole ones is said.
  Bytes lost = recordOf({folder, menu, menu});
  lost.erase(lost.begin() + static_cast<std::ptrdiff_t>(16 + folder.size()),
             lost.begin() + static_cast<std::ptrdiff_t>(16 + folder.size() + menu.size()));
  const std::optional<DecodedRecord> read = decodeRecord(lost.data(), lost.size());
  ASSERT_TRUE(read);
  EXPECT_GE(read->damaged, 1u);
}

// The first format's records: read whole, or not at all.
TEST(Record, ReadsTheFirstFormat) {
  Bytes bytes(kFirstRecordMagic.begin(), kFirstRecordMagic.end());
  putText(bytes, P("/game"));
  putText(bytes, P(".dat"));
  putNumber(bytes, 1);
  const Bytes menu = fileContent(P("menu.dat"), lettersFrom('A'));
  bytes.insert(bytes.end(), menu.begin(), menu.end());
  putNumber(bytes, crc32Of(bytes.data(), bytes.size()));
  const std::optional<Record> read = decodeFirstRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->folder, P("/game"));
  EXPECT_EQ(read->extension, P(".dat"));
  EXPECT_EQ(*read->find(P("menu.dat")), lettersFrom('A'));
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(decodeFirstRecord(bytes.data(), size)) << "cut to " << size;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    Bytes changed = bytes;
    changed[at] ^= 0x04;
    EXPECT_FALSE(decodeFirstRecord(changed.data(), changed.size())) << "byte " << at;
  }
}

#undef P

}  // namespace
}  // namespace langswap::test
