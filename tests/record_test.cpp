#include "players/record.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

#if defined(_WIN32)
#define P(text) L##text
#else
#define P(text) text
#endif

Record sampleRecord() {
  Record record;
  record.folder = P("/home/player/Games/\xed\x95\x9c/text");
  record.extension = P(".dat");
  FlagTable flags;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) flags[k] = flagOf(static_cast<std::uint8_t>('A' + k));
  record.files.push_back({P("menu.dat"), flags});
  flags[0] = flagOf(0);
  record.files.push_back({P("a name, with; signs = and \xc3\xa9"), flags});
  return record;
}

TEST(Record, DecodesWhatItEncoded) {
  const Record record = sampleRecord();
  const std::vector<std::uint8_t> bytes = encodeRecord(record);
  const std::optional<Record> read = decodeRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->folder, record.folder);
  EXPECT_EQ(read->extension, record.extension);
  ASSERT_EQ(read->files.size(), 2u);
  EXPECT_EQ(read->files[1].name, record.files[1].name);
  EXPECT_EQ(*read->find(P("menu.dat")), record.files[0].original);
  EXPECT_EQ(read->find(P("other.dat")), nullptr);
}

// A record torn by a crash, or changed on the disk, is never trusted.
TEST(Record, RefusesEveryChangedOrCutRecord) {
  const std::vector<std::uint8_t> bytes = encodeRecord(sampleRecord());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(decodeRecord(bytes.data(), size)) << "cut to " << size;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::uint8_t> changed = bytes;
    changed[at] ^= 0x04;
    EXPECT_FALSE(decodeRecord(changed.data(), changed.size())) << "byte " << at;
  }
}

#undef P

}  // namespace
}  // namespace langswap::test
