#include "engine/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/changes.hpp"
#include "engine/recovery.hpp"
#include "testsupport/crc_reference.hpp"
#include "testsupport/files.hpp"
#include "testsupport/images.hpp"
#include "testsupport/journals.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;
using Path = std::basic_string<PathChar>;

TEST(Crc32, IsZlibsAndGoesOnWhereItStopped) {
  const std::string check = "123456789";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(check.data());
  EXPECT_EQ(crc32Of(bytes, check.size()), 0xCBF43926u);
  EXPECT_EQ(crc32Of(bytes + 4, 5, crc32Of(bytes, 4)), 0xCBF43926u);
  EXPECT_EQ(crc32Of(nullptr, 0), 0u);
  for (const auto& [text, crc] : {std::pair<std::string, std::uint32_t>{"", 0u},
                                  {"a", 0xE8B7BE43u},
                                  {"abc", 0x352441C2u},
                                  {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
                                  {std::string(32, '\0'), 0x190A55ADu},
                                  {std::string(32, '\xFF'), 0xFF6CAB0Bu}}) {
    EXPECT_EQ(crc32Of(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), crc) << text;
    EXPECT_EQ(test::referenceCrc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), crc)
        << text;
  }
}

// Eight bytes at a time, then the rest: the same CRC as the bytewise one on
// every length up to 4 KiB, from every alignment, and carried on from a CRC
// of bytes before, split anywhere.
TEST(Crc32, IsTheBytewiseOneAtEveryLengthAndAlignment) {
  std::mt19937 rng(20270101);
  std::vector<std::uint8_t> bytes(4096 + 8);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(rng());
  std::uniform_int_distribution<std::size_t> lengths(0, 4096);
  for (std::size_t round = 0; round < 2000; ++round) {
    const std::size_t alignment = round % 8;
    // Every length up to 64 (the tail's every size, round the 8-byte loop),
    // then random ones.
    const std::size_t length = round < 8 * 65 ? round / 8 : lengths(rng);
    const std::uint8_t* from = bytes.data() + alignment;
    const std::uint32_t expected = referenceCrc32(from, length);
    ASSERT_EQ(crc32Of(from, length), expected) << length << " bytes from " << alignment;
    const std::size_t split = length == 0 ? 0 : rng() % length;
    ASSERT_EQ(crc32Of(from + split, length - split, crc32Of(from, split)), expected)
        << length << " bytes from " << alignment << ", split at " << split;
  }
}

// The journal lies beside the file under a name made of the file's own last
// component: no path can put it in another folder.
TEST(JournalBeside, LiesBesideTheFile) {
#if defined(_WIN32)
#define P(text) L##text
#else
#define P(text) text
#endif
  const struct {
    Path path;
    Path folder;
    Path journal;
  } cases[] = {
      {P("text.dat"), P("."), P(".text.dat.langswap-journal")},
      {P("game/text/a.dat"), P("game/text"), P("game/text/.a.dat.langswap-journal")},
      {P("/a.dat"), P("/"), P("/.a.dat.langswap-journal")},
      {P("../..//up.dat"), P("../../"), P("../..//.up.dat.langswap-journal")},
      {P("game/"), P(""), P("")},
      {P("C:\\game\\a.dat"), P("C:\\game"), P("C:\\game\\.a.dat.langswap-journal")},
      {P("C:\\a.dat"), P("C:\\"), P("C:\\.a.dat.langswap-journal")},
      {P("\\\\?\\UNC\\server\\share\\a.dat"), P("\\\\?\\UNC\\server\\share"),
       P("\\\\?\\UNC\\server\\share\\.a.dat.langswap-journal")},
  };
  for (const auto& c : cases) {
    const JournalPlace place = journalBeside(c.path, P("\\/"));
    EXPECT_EQ(place.folder, c.folder);
    EXPECT_EQ(place.journal, c.journal);
  }
  EXPECT_EQ(journalBeside(P("game\\a.dat"), P("/")).journal, P(".game\\a.dat.langswap-journal"))
      << "a backslash is part of a POSIX name";
#undef P
}

// The worked example for "fr": blocks 0 and 2 swap their flags.
struct Example {
  Blocks blocks = letterBlocks();
  Bytes original = buildImage(blocks);
  Bytes swapped = swapHeads(original, blocks, 2);
  std::vector<Span> spans{{kChainStart, kFlagSize}, {blockStart(blocks, 2), kFlagSize}};

  // `image`'s bytes under the spans, one after another.
  Bytes under(const Bytes& image) const {
    Bytes bytes;
    for (const Span& span : spans) {
      bytes.insert(bytes.end(), image.begin() + span.offset, image.begin() + static_cast<std::ptrdiff_t>(span.end()));
    }
    return bytes;
  }
  // The journal a run writes for it, put together from its layout.
  Bytes journal() const {
    Bytes bytes(kLargestJournalHead);
    bytes.resize(encodeJournalHead(static_cast<std::uint32_t>(original.size()), spans, bytes.data()));
    for (const Bytes& part : {under(original), under(swapped)}) bytes.insert(bytes.end(), part.begin(), part.end());
    const std::uint32_t crc = crc32Of(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return bytes;
  }
};

TEST(JournalHead, DecodesWhatItEncoded) {
  const Example example;
  const Bytes journal = example.journal();
  ASSERT_EQ(journal.size(), 16 + 2 * 8 + 2 * 20 + 4u);
  JournalHead head;
  ASSERT_TRUE(decodeJournalHead(journal.data(), journal.size(), journal.size(), head));
  EXPECT_EQ(head.length, example.original.size());
  EXPECT_EQ(head.bytes, 20u);
  ASSERT_EQ(head.count, 2u);
  EXPECT_EQ(head.span(1), (Span{blockStart(example.blocks, 2), kFlagSize}));
  EXPECT_EQ(head.headSize(), 32u);
}

// Spans out of order, or past the file's length, are refused even with a
// checksum that holds, and so is a journal whose size is not its spans':
// no run of ours writes one.
TEST(JournalHead, RefusesSpansOutOfOrderOrPastTheFileOrAnotherSize) {
  const Bytes journal = Example().journal();
  const auto decodes = [](const Bytes& bytes, std::uint64_t size) {
    JournalHead head;
    return decodeJournalHead(bytes.data(), bytes.size(), size, head);
  };
  // The second span moved but still after the first, and the file as long
  // as the last span's end: still whole.
  EXPECT_TRUE(decodes(resealed(journal, 24, 63), journal.size()));
  EXPECT_TRUE(decodes(resealed(journal, 8, 113), journal.size()));
  // The spans overlapping, the last past the file, a span of no bytes, one
  // span more than the journal holds, none at all, more than a run records.
  for (const auto& [at, value] : std::vector<std::pair<std::size_t, std::uint32_t>>{
           {24, 62}, {8, 112}, {20, 0}, {12, 3}, {12, 0}, {12, kRecordedWrites + 1}}) {
    SCOPED_TRACE(at);
    EXPECT_FALSE(decodes(resealed(journal, at, value), journal.size()));
  }
  // A journal 20 bytes short of its spans, or longer, or cut into its head.
  EXPECT_FALSE(decodes(journal, journal.size() - 20));
  EXPECT_FALSE(decodes(journal, journal.size() + 1));
  for (const std::size_t cut : {0u, 8u, 15u, 20u, 31u}) {
    EXPECT_FALSE(decodes(Bytes(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(cut)), journal.size()))
        << "cut to " << cut;
  }
}

// Only an empty file, or one that begins with the magic (or with a part of
// it, when that is all it holds), can be a journal.
TEST(MayBeJournal, OnlyWhatBeginsAsOne) {
  const auto may = [](std::string_view bytes) {
    return mayBeJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_TRUE(may(""));
  EXPECT_TRUE(may("LSJ"));
  EXPECT_TRUE(may("LSJRNL01"));
  EXPECT_TRUE(may("LSJRNL01 and the rest"));
  EXPECT_FALSE(may("LSJRNL02"));
  EXPECT_FALSE(may("my notes about the game"));
  EXPECT_FALSE(may("X"));
}

// The file is judged by the bytes under the spans, given in any pieces.
TEST(JournalJudge, JudgesTheFileByItsBytes) {
  const Example example;
  const Flag& flag0 = example.blocks[0].flag;
  const Flag& flag2 = example.blocks[2].flag;
  Flag halfway = flag0;  // a flag torn inside itself, its first half new
  std::copy(flag2.begin(), flag2.begin() + 5, halfway.begin());
  Flag neither = flag0;
  neither[9] = '?';
  const std::uint32_t block2 = blockStart(example.blocks, 2);
  Example same = example;  // a byte that the run writes with its own value
  same.swapped[kChainStart] = same.original[kChainStart];
  Bytes otherThere = same.swapped;
  otherThere[kChainStart] ^= 1;
  const struct {
    std::string name;
    const Example* example;
    Bytes file;
    JournalVerdict verdict;
  } cases[] = {
      {"untouched", &example, example.original, JournalVerdict::kUntouched},
      {"finished", &example, example.swapped, JournalVerdict::kFinished},
      {"first flag written", &example, withFlag(example.original, kChainStart, flag2), JournalVerdict::kTorn},
      {"second flag written", &example, withFlag(example.original, block2, flag0), JournalVerdict::kTorn},
      {"a flag torn inside", &example, withFlag(example.original, kChainStart, halfway), JournalVerdict::kTorn},
      {"a byte that is neither", &example, withFlag(example.original, kChainStart, neither), JournalVerdict::kStale},
      {"a byte that stays the same, kept", &same, same.swapped, JournalVerdict::kFinished},
      {"a byte that stays the same, changed", &same, otherThere, JournalVerdict::kStale},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {1u, 7u, 20u}) {
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
      const Bytes was = c.example->under(c.example->original);
      const Bytes becomes = c.example->under(c.example->swapped);
      const Bytes now = c.example->under(c.file);
      JournalJudge judge;
      for (std::size_t at = 0; at < was.size(); at += piece) {
        const std::size_t size = std::min(piece, was.size() - at);
        judge.add(was.data() + at, becomes.data() + at, now.data() + at, size);
      }
      EXPECT_EQ(judge.verdict(), c.verdict);
    }
  }
}

fs::path journalOf(const fs::path& file) {
  std::string name(".");
  name += file.filename().string();
  name += ".langswap-journal";
  return file.parent_path() / name;
}

// The file's journals and how a run puts it right, in the run's own process,
// with the user's state folder in the test's folder.
class Recovery : public testing::Test {
 protected:
  // Puts right the file at `path` as a run does.
  langswap::Recovery putRightAt(const fs::path& path) {
    const Descriptor fd = openForUpdate(path);
    EXPECT_TRUE(fd);
    return putRight(fd.get(), journalPlacesOf(path.c_str(), fd.get()));
  }

  const TestFolder folder_{"journal"};
  const fs::path dir_ = folder_.path();
  const Example example_;
};

// A file and the journal of a run on it that died: the file as the next run
// leaves it, and the journal removed.
TEST_F(Recovery, PutsRightOnlyATornFileOfItsOwn) {
  const Bytes journal = example_.journal();
  Bytes broken = journal;
  broken[30] ^= 1;
  Bytes longer = example_.original;
  longer.push_back('x');
  const Bytes torn = withFlag(example_.original, kChainStart, example_.blocks[2].flag);
  const Bytes replaced = withFlag(example_.original, kChainStart, flagOf('z'));
  const struct {
    std::string name;
    Bytes file;
    Bytes journal;
    Bytes after;
    bool putRight;
  } cases[] = {
      {"torn", torn, journal, example_.original, true},
      {"finished", example_.swapped, journal, example_.swapped, false},
      {"untouched", example_.original, journal, example_.original, false},
      {"a journal whose checksum fails", torn, broken, torn, false},
      {"a journal 20 bytes short, resealed", torn, resealed(Bytes(journal.begin(), journal.end() - 20), 12, 2), torn, false},
      {"a file since made longer", longer, journal, longer, false},
      {"a file since replaced", replaced, journal, replaced, false},
      {"an empty journal", torn, {}, torn, false},
  };
  const fs::path file = dir_ / "text.dat";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file, c.file);
    writeBytes(journalOf(file), c.journal);
    const langswap::Recovery recovery = putRightAt(file);
    EXPECT_EQ(recovery.outcome, Outcome::kDone);
    EXPECT_EQ(recovery.putRight, c.putRight);
    EXPECT_EQ(readBytes(file), c.after);
    EXPECT_FALSE(fs::exists(journalOf(file))) << "the journal was left";
  }
}

// A journal of 30,000 spans, whose original bytes (300,000 of them) are
// read a piece at a time, some spans across the end of a piece: every span
// of a torn file gets its own original bytes back, each of them unlike its
// neighbours'.
TEST_F(Recovery, PutsRightEverySpanOfALongJournal) {
  constexpr std::uint32_t kSpans = 30'000;
  std::mt19937 random(41);
  Bytes original(std::size_t{kSpans} * 13 + 7);
  for (std::uint8_t& byte : original) byte = static_cast<std::uint8_t>(random());
  Bytes replaced = original;
  std::vector<Span> spans;
  for (std::uint32_t i = 0; i < kSpans; ++i) {
    spans.push_back({i * 13 + 5, kFlagSize});
    for (std::uint32_t at = spans.back().offset; at < spans.back().end(); ++at) replaced[at] ^= 0x5a;
  }
  Bytes journal(kLargestJournalHead);
  journal.resize(encodeJournalHead(static_cast<std::uint32_t>(original.size()), spans, journal.data()));
  for (const Bytes* image : {&original, &replaced}) {
    for (const Span& span : spans) {
      journal.insert(journal.end(), image->begin() + span.offset,
                     image->begin() + static_cast<std::ptrdiff_t>(span.end()));
    }
  }
  const std::uint32_t crc = crc32Of(journal.data(), journal.size());
  for (int i = 0; i < 4; ++i) journal.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  // Killed two thirds of the way through its writes.
  Bytes torn = replaced;
  const std::uint32_t killed = spans[kSpans * 2 / 3].offset;
  std::copy(original.begin() + killed, original.end(), torn.begin() + killed);
  const fs::path file = dir_ / "text.dat";
  writeBytes(file, torn);
  writeBytes(journalOf(file), journal);
  const langswap::Recovery recovery = putRightAt(file);
  EXPECT_EQ(recovery.outcome, Outcome::kDone);
  EXPECT_TRUE(recovery.putRight);
  EXPECT_TRUE(readBytes(file) == original);
  EXPECT_FALSE(fs::exists(journalOf(file)));
}

// A run that died while it wrote its journal leaves a part of it, or bytes
// that never reached the disk: no such journal is obeyed, and each is
// removed, but one whose first bytes no longer say it is a journal.
TEST_F(Recovery, ObeysNoJournalChangedOrCutShort) {
  const Bytes journal = example_.journal();
  const Bytes torn = withFlag(example_.original, kChainStart, example_.blocks[2].flag);
  const fs::path file = dir_ / "text.dat";
  const auto expectIgnored = [&](const Bytes& bytes, bool removed) {
    writeBytes(file, torn);
    writeBytes(journalOf(file), bytes);
    EXPECT_EQ(putRightAt(file).outcome, Outcome::kDone);
    EXPECT_EQ(readBytes(file), torn);
    EXPECT_EQ(fs::exists(journalOf(file)), !removed);
    fs::remove(journalOf(file));
  };
  for (std::size_t size = 0; size < journal.size(); ++size) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    expectIgnored(Bytes(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(size)),
                  mayBeJournal(journal.data(), size));
  }
  for (std::size_t at = 0; at < journal.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at));
    Bytes changed = journal;
    changed[at] ^= 0x10;
    expectIgnored(changed, at >= kJournalMagic.size());
  }
}

// The file is known by its bytes, not by where it lies: a copy of the folder
// (a backup put back, a game folder moved) is put right the same way.
TEST_F(Recovery, PutsRightACopyOfTheFolder) {
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  const Bytes torn = withFlag(example_.original, blockStart(example_.blocks, 2), example_.blocks[0].flag);
  writeBytes(game / "text.dat", torn);
  writeBytes(journalOf(game / "text.dat"), example_.journal());
  const fs::path copy = dir_ / "copy";
  fs::copy(game, copy, fs::copy_options::recursive);
  EXPECT_EQ(putRightAt(copy / "text.dat").outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(copy / "text.dat"), example_.original);
  EXPECT_FALSE(fs::exists(journalOf(copy / "text.dat")));
  EXPECT_EQ(readBytes(game / "text.dat"), torn) << "the original folder was touched";
}

// What stands at the journal's name and is no journal is neither followed nor
// removed, and the run goes on; a journal that this run may not trust (a
// second name of it, another user's) is neither obeyed nor removed, and ends
// the run with the file as it was.
TEST_F(Recovery, ObeysOnlyItsOwnJournalsAndRemovesNothingElse) {
#if defined(_WIN32)
  GTEST_SKIP() << "links, FIFOs and owners of POSIX systems";
#else
  const fs::path file = dir_ / "text.dat";
  const Bytes torn = withFlag(example_.original, kChainStart, example_.blocks[2].flag);
  const fs::path elsewhere = dir_ / "elsewhere";
  const struct {
    std::string name;
    Outcome outcome;
  } cases[] = {
      {"a symbolic link to a journal", Outcome::kDone},
      {"a folder", Outcome::kDone},
      {"a FIFO", Outcome::kDone},
      {"a file of other content", Outcome::kDone},
      {"a journal with a second name", Outcome::kLinkedJournal},
      {"another user's journal", Outcome::kForeignJournal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file, torn);
    writeBytes(elsewhere, example_.journal());
    const fs::path journal = journalOf(file);
    fs::remove_all(journal);
    if (c.name == "a symbolic link to a journal") {
      fs::create_symlink(elsewhere, journal);
    } else if (c.name == "a folder") {
      fs::create_directory(journal);
    } else if (c.name == "a FIFO") {
      ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
    } else if (c.name == "a file of other content") {
      writeBytes(journal, Bytes{'n', 'o', 't', 'e', 's'});
    } else if (c.name == "a journal with a second name") {
      fs::create_hard_link(elsewhere, journal);
    } else {
      writeBytes(journal, example_.journal());
      if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
      ASSERT_EQ(chown(journal.c_str(), 4321, 4321), 0);
    }
    const langswap::Recovery recovery = putRightAt(file);
    EXPECT_EQ(recovery.outcome, c.outcome);
    if (c.outcome == Outcome::kForeignJournal) {
      EXPECT_EQ(recovery.journalOwner, "4321");
    }
    EXPECT_EQ(readBytes(file), torn);
    EXPECT_TRUE(fs::exists(fs::symlink_status(journal))) << "it was removed";
    EXPECT_EQ(readBytes(elsewhere), example_.journal());
  }
#endif
}

// The journals that a run writes are the journals it reads: beside the file
// and, for a file with more than one name, in the user's folder; and they
// never overwrite a file that stands at their name.
TEST_F(Recovery, WritesTheJournalsItReads) {
  const fs::path file = dir_ / "text.dat";
  writeBytes(file, example_.original);
  const auto read = [this](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
    std::copy_n(example_.original.begin() + offset, size, bytes);
    return true;
  };
  std::array<std::uint32_t, 2> offsets{kChainStart, blockStart(example_.blocks, 2)};
  FlagTable flags;
  ASSERT_TRUE(findFlags(example_.original.data(), static_cast<std::uint32_t>(example_.original.size()), flags));
  Changes changes;
  ASSERT_EQ(readChanges(startScan(flags, 2), FlagWrites{offsets, 2, offsets[1]}, read, changes), Outcome::kDone);
  const Descriptor fd = openForUpdate(file);
  JournalPlaces places = journalPlacesOf(file.c_str(), fd.get());
  const auto length = static_cast<std::uint32_t>(example_.original.size());
  const Journals journals = writeJournals(places, length, changes);
  ASSERT_NE(journals.beside, nullptr);
  EXPECT_EQ(journals.byIdentity, nullptr) << "a file of one name has one journal";
  EXPECT_EQ(readBytes(journalOf(file)), example_.journal());
#if defined(_WIN32)
  EXPECT_NE(GetFileAttributesW(journalOf(file).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "not hidden";
#endif
  EXPECT_EQ(writeJournals(places, length, changes).beside, nullptr) << "a journal was made over another";
  EXPECT_EQ(readBytes(journalOf(file)), example_.journal());
  removeJournals(journals);
  EXPECT_FALSE(fs::exists(journalOf(file)));

  places.moreNames = true;
  const Journals both = writeJournals(places, length, changes);
  ASSERT_NE(both.byIdentity, nullptr);
  EXPECT_EQ(readBytes(places.byIdentity.journal), example_.journal());
  removeJournals(both);
  EXPECT_FALSE(fs::exists(places.byIdentity.journal));
}

}  // namespace
}  // namespace langswap::test
