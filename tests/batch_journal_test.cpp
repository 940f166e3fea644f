#include "engine/batch_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/crc32.hpp"
#include "engine/recovery.hpp"
#include "testsupport/files.hpp"
#include "testsupport/images.hpp"
#include "testsupport/journals.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;
using Path = std::basic_string<PathChar>;

// A file of the batch: "fr" swaps its blocks 0 and 2, whose heads are its
// spans.
struct Member {
  Path name;
  Blocks blocks = letterBlocks();
  Bytes original = buildImage(blocks);
  Bytes swapped = swapHeads(original, blocks, 2);
  std::vector<Span> spans{{kChainStart, kFlagSize}, {blockStart(blocks, 2), kFlagSize}};
  Bytes was = under(original);
  Bytes becomes = under(swapped);

  Bytes under(const Bytes& image) const {
    Bytes bytes;
    for (const Span& span : spans) {
      bytes.insert(bytes.end(), image.begin() + span.offset, image.begin() + static_cast<std::ptrdiff_t>(span.end()));
    }
    return bytes;
  }
  BatchEntry entry() const {
    return {name, static_cast<std::uint32_t>(original.size()), spans, was.data(), becomes.data()};
  }
  // Block 0's head written, block 2's not: a kill between the two writes.
  Bytes torn() const { return withFlag(original, kChainStart, blocks[2].flag); }
};

Path named(const std::string& name) { return Path(name.begin(), name.end()); }

Bytes journalOf(const std::vector<Member>& members) {
  std::vector<BatchEntry> entries;
  for (const Member& member : members) entries.push_back(member.entry());
  Bytes bytes(static_cast<std::size_t>(batchJournalSize(entries)));
  encodeBatchJournal(entries, bytes.data());
  return bytes;
}

BatchCheck checked(const Bytes& journal) { return checkBatchJournal(journal.data(), journal.size()); }

std::vector<Member> membersNamed(std::initializer_list<const char*> names) {
  std::vector<Member> members;
  for (const char* name : names) members.emplace_back().name = named(name);
  return members;
}

// Each entry read back as it was written, in order.
TEST(BatchJournal, ReadsBackWhatItWrote) {
  std::vector<Member> members = membersNamed({"a.dat", "b.dat"});
  members[1].spans = {{kChainStart, kFlagSize}};
  members[1].was = members[1].under(members[1].original);
  members[1].becomes = members[1].under(members[1].torn());
  const Bytes journal = journalOf(members);
  // The head, then a file of 2 spans and one of 1, each with its name of
  // 5 bytes, then the CRC-32.
  ASSERT_EQ(journal.size(), 16 + (12 + 5 * kNameUnit + 16 + 40) + (12 + 5 * kNameUnit + 8 + 20) + 4u);
  ASSERT_EQ(checked(journal), BatchCheck::kWhole);
  BatchEntries entries(journal.data(), journal.size());
  std::array<Span, kBatchSpans> spans{};
  for (const Member& member : members) {
    BatchEntry entry;
    ASSERT_TRUE(entries.next(entry, spans));
    EXPECT_EQ(Path(entry.name), member.name);
    EXPECT_EQ(entry.length, member.original.size());
    EXPECT_EQ(std::vector<Span>(entry.spans.begin(), entry.spans.end()), member.spans);
    EXPECT_EQ(Bytes(entry.originals, entry.originals + member.was.size()), member.was);
    EXPECT_EQ(Bytes(entry.replacements, entry.replacements + member.becomes.size()), member.becomes);
  }
  BatchEntry after;
  EXPECT_FALSE(entries.next(after, spans));
}

// No entry that a batch would not write is journaled: a name that is not
// one name in the folder, spans out of order, overlapping, past the file,
// empty, too many or too large.
TEST(BatchJournal, JournalsOnlyWhatItCanPutRight) {
  Member member;
  member.name = named("a.dat");
  EXPECT_TRUE(journalable(member.entry()));
  const auto length = static_cast<std::uint32_t>(member.original.size());
  const struct {
    std::string name;
    Path file;
    std::vector<Span> spans;
  } cases[] = {
      {"no name", named(""), member.spans},
      {"a path", named("text/a.dat"), member.spans},
      {"the folder itself", named("."), member.spans},
      {"the folder above", named(".."), member.spans},
      {"a NUL", Path(1, PathChar('\0')), member.spans},
      {"a name too long", Path(kLongestBatchName / kNameUnit + 1, PathChar('a')), member.spans},
      {"no spans", named("a.dat"), {}},
      {"spans out of order", named("a.dat"), {member.spans[1], member.spans[0]}},
      {"spans overlapping", named("a.dat"), {{100, 10}, {109, 10}}},
      {"a span of nothing", named("a.dat"), {{100, 0}}},
      {"a span past the file", named("a.dat"), {{length - 5, 10}}},
      {"too many spans", named("a.dat"), std::vector<Span>(kBatchSpans + 1, Span{0, 1})},
      {"too many bytes", named("a.dat"), {{0, kBatchSpanBytes + 1}}},
  };
  for (const auto& c : cases) {
    BatchEntry entry{c.file, length, c.spans, member.was.data(), member.becomes.data()};
    EXPECT_FALSE(journalable(entry)) << c.name;
  }
  EXPECT_TRUE(journalable(BatchEntry{named("..."), length, member.spans, nullptr, nullptr}))
      << "three dots are a name";
}

// A journal cut short anywhere, or with any byte changed, is no whole one;
// and one whose CRC holds is still checked entry by entry. Its own magic:
// never a file journal's, nor taken for one.
TEST(BatchJournal, OnlyAWholeJournalIsWhole) {
  const Bytes journal = journalOf(membersNamed({"a.dat", "bb.dat"}));
  for (std::size_t size = 0; size < journal.size(); ++size) {
    EXPECT_EQ(checkBatchJournal(journal.data(), size), BatchCheck::kBroken) << "cut to " << size;
    EXPECT_TRUE(mayBeBatchJournal(journal.data(), size)) << "cut to " << size;
  }
  for (std::size_t at = 0; at < journal.size(); ++at) {
    Bytes changed = journal;
    changed[at] ^= 0x10;
    EXPECT_EQ(checked(changed), BatchCheck::kBroken) << "byte " << at;
    EXPECT_EQ(mayBeBatchJournal(changed.data(), changed.size()), at >= kBatchJournalMagic.size()) << at;
  }
  Bytes longer = journal;
  longer.insert(longer.end() - 4, 0);
  EXPECT_EQ(checked(resealed(longer, 0, littleEndianAt(journal.data()))), BatchCheck::kBroken) << "a byte more";
  // The first entry begins at 16: its name's size, the name (5 units), the
  // length, the number of spans, the spans.
  const std::size_t name = 20;
  const std::size_t length = name + 5 * kNameUnit;
  const std::size_t spans = length + 8;
  for (const auto& [what, at, value] : std::vector<std::tuple<std::string, std::size_t, std::uint32_t>>{
           {"no files", 12, 0},
           {"one file more", 12, 3},
           {"too many files", 12, kBatchFiles + 1},
           {"a unit of 3", 8, 3},
           {"a name of nothing", 16, 0},
           {"a name past the journal", 16, 1000},
           {"a file shorter than its spans", length, 60},
           {"no spans", length + 4, 0},
           {"too many spans", length + 4, kBatchSpans + 1},
           {"a span of nothing", spans + 4, 0},
           {"spans overlapping", spans + 8, kChainStart + 5},
       }) {
    EXPECT_EQ(checked(resealed(journal, at, value)), BatchCheck::kBroken) << what;
  }
  for (const char c : {'/', '\0'}) {
    Bytes path = journal;
    path[name + kNameUnit] = static_cast<std::uint8_t>(c);
    EXPECT_EQ(checked(resealed(path, 0, littleEndianAt(journal.data()))), BatchCheck::kBroken)
        << "a name with " << (c == '/' ? "a separator" : "a NUL");
  }
  EXPECT_FALSE(mayBeBatchJournal(reinterpret_cast<const std::uint8_t*>("LSJRNL01"), 8));
  // Names of two-byte units, as Windows writes them: whole, of another
  // system (6 bytes: "bb.dat" read as three units).
  const Bytes wide = resealed(journalOf(membersNamed({"bb.dat"})), 8, kNameUnit == 1 ? 2 : 1);
  EXPECT_EQ(checked(wide), BatchCheck::kOtherUnit);
}

// A folder of three files, a.dat, b.dat and c.dat, and a batch journal of
// the first two; runs on them put right as a run does, holding the file's
// lock.
class BatchRecovery : public testing::Test {
 protected:
  BatchRecovery() {
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      members_.emplace_back().name = named(name);
      writeBytes(dir_ / name, members_.back().original);
    }
  }
  langswap::Recovery putRightAt(const fs::path& path) {
    const Descriptor fd = openForUpdate(path);
    EXPECT_TRUE(fd);
    EXPECT_EQ(lockFile(fd.get(), std::chrono::milliseconds(0)), Locking::kLocked);
    return putRight(fd.get(), journalPlacesOf(path.c_str(), fd.get()));
  }
  void writeJournal() { writeBytes(journal_, journalOf({members_[0], members_[1]})); }

  const TestFolder folder_{"batch-journal"};
  const fs::path dir_ = folder_.path() / "game";
  const bool made_ = fs::create_directories(dir_);
  const fs::path journal_ = dir_ / ".langswap-batch-journal";
  std::vector<Member> members_;
};

// A run on any file the journal names puts right every one of them, each
// by its own bytes, then removes the journal; a file it does not name is
// not its to put right.
TEST_F(BatchRecovery, PutsRightEveryFileItNames) {
  const Member& m = members_[0];
  const Bytes replaced = withFlag(m.original, kChainStart, flagOf('z'));
  Bytes longer = m.torn();
  longer.push_back('x');
  const struct {
    std::string name;
    Bytes a, b;
    Bytes aAfter, bAfter;
    bool putRight;
  } cases[] = {
      {"both torn", m.torn(), m.torn(), m.original, m.original, true},
      {"a finished, b torn", m.swapped, m.torn(), m.swapped, m.original, false},
      {"a torn, b finished", m.torn(), m.swapped, m.original, m.swapped, true},
      {"both untouched", m.original, m.original, m.original, m.original, false},
      {"b since replaced", m.torn(), replaced, m.original, replaced, true},
      {"b since made longer", m.original, longer, m.original, longer, false},
  };
  for (const char* run : {"a.dat", "b.dat"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + ", the run on " + run);
      writeBytes(dir_ / "a.dat", c.a);
      writeBytes(dir_ / "b.dat", c.b);
      writeBytes(dir_ / "c.dat", m.torn());
      writeJournal();
      const langswap::Recovery recovery = putRightAt(dir_ / run);
      EXPECT_EQ(recovery.outcome, Outcome::kDone);
      EXPECT_EQ(recovery.putRight, run == std::string("a.dat") ? c.putRight : c.b == m.torn());
      EXPECT_EQ(readBytes(dir_ / "a.dat"), c.aAfter);
      EXPECT_EQ(readBytes(dir_ / "b.dat"), c.bAfter);
      EXPECT_EQ(readBytes(dir_ / "c.dat"), m.torn()) << "a file it does not name was touched";
      EXPECT_FALSE(fs::exists(journal_)) << "the journal was left";
    }
  }
  // c.dat's run leaves the journal to the runs of the files it names.
  writeBytes(dir_ / "a.dat", m.torn());
  writeJournal();
  const langswap::Recovery other = putRightAt(dir_ / "c.dat");
  EXPECT_EQ(other.outcome, Outcome::kDone);
  EXPECT_FALSE(other.putRight);
  EXPECT_EQ(readBytes(dir_ / "a.dat"), m.torn());
  EXPECT_TRUE(fs::exists(journal_));
}

// Found whatever name the run takes: through a link to the folder.
TEST_F(BatchRecovery, IsFoundThroughALinkToTheFolder) {
#if defined(_WIN32)
  GTEST_SKIP() << "a symbolic link needs a privilege on Windows";
#else
  writeBytes(dir_ / "b.dat", members_[1].torn());
  writeJournal();
  const fs::path link = folder_.path() / "link";
  fs::create_directory_symlink(dir_, link);
  EXPECT_EQ(putRightAt(link / "a.dat").outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(dir_ / "b.dat"), members_[1].original);
  EXPECT_FALSE(fs::exists(journal_));
#endif
}

// A file it names that is gone is passed over; one that cannot be put right
// now ends the run and keeps the journal, with nothing else of the batch
// changed after it: the next run tries again.
TEST_F(BatchRecovery, KeepsTheJournalWhileAFileItNamesCannotBePutRight) {
  const Member& m = members_[0];
  writeBytes(dir_ / "a.dat", m.torn());
  fs::remove(dir_ / "b.dat");
  writeJournal();
  EXPECT_EQ(putRightAt(dir_ / "a.dat").outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(dir_ / "a.dat"), m.original);
  EXPECT_FALSE(fs::exists(journal_));

  // b.dat held by another program, then a folder at its name.
  writeBytes(dir_ / "a.dat", m.torn());
  writeBytes(dir_ / "b.dat", m.torn());
  writeJournal();
  {
    const HeldFile held(dir_ / "b.dat");
    EXPECT_EQ(putRightAt(dir_ / "a.dat").outcome, Outcome::kInUse);
  }
  EXPECT_EQ(readBytes(dir_ / "b.dat"), m.torn());
  EXPECT_TRUE(fs::exists(journal_));
  fs::remove(dir_ / "b.dat");
  fs::create_directory(dir_ / "b.dat");
  EXPECT_EQ(putRightAt(dir_ / "a.dat").outcome, Outcome::kCannotRestore);
  EXPECT_TRUE(fs::exists(journal_));
  fs::remove(dir_ / "b.dat");
  writeBytes(dir_ / "b.dat", m.torn());
  EXPECT_EQ(putRightAt(dir_ / "a.dat").outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(dir_ / "a.dat"), m.original);
  EXPECT_EQ(readBytes(dir_ / "b.dat"), m.original);
  EXPECT_FALSE(fs::exists(journal_));
}

// Two names of one file in the folder, both in the journal: the run holds
// its turn already, and does not wait for itself.
TEST_F(BatchRecovery, PutsRightASecondNameOfItsOwnFile) {
  fs::remove(dir_ / "b.dat");
  writeBytes(dir_ / "a.dat", members_[0].torn());
  fs::create_hard_link(dir_ / "a.dat", dir_ / "b.dat");
  writeJournal();
  EXPECT_EQ(putRightAt(dir_ / "a.dat").outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(dir_ / "a.dat"), members_[0].original);
  EXPECT_FALSE(fs::exists(journal_));
}

// A journal cut short, or failing its check, never covered a write: it is
// removed and the files are left alone; what does not begin as one, or is
// larger than any batch writes, is neither obeyed nor removed; one of
// another system's names cannot be matched, and stays with the run refused.
TEST_F(BatchRecovery, ObeysOnlyAWholeJournal) {
  const Member& m = members_[0];
  const Bytes journal = journalOf({members_[0], members_[1]});
  Bytes broken = journal;
  broken[40] ^= 1;
  Bytes larger = journal;  // than any batch writes
  larger.resize(kLargestBatchJournal + 1);
  const struct {
    std::string name;
    Bytes journal;
    Outcome outcome;
    bool kept;
  } cases[] = {
      {"cut short", Bytes(journal.begin(), journal.end() - 1), Outcome::kDone, false},
      {"failing its check", broken, Outcome::kDone, false},
      {"empty", {}, Outcome::kDone, false},
      {"another file", Bytes{'n', 'o', 't', 'e', 's'}, Outcome::kDone, true},
      {"a file journal", Bytes{'L', 'S', 'J', 'R', 'N', 'L', '0', '1'}, Outcome::kDone, true},
      {"larger than any batch writes", larger, Outcome::kDone, true},
      {"another system's names", resealed(journalOf(membersNamed({"ab.dat"})), 8, kNameUnit == 1 ? 2 : 1),
       Outcome::kCannotRead, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir_ / "a.dat", m.torn());
    writeBytes(journal_, c.journal);
    EXPECT_EQ(putRightAt(dir_ / "a.dat").outcome, c.outcome);
    EXPECT_EQ(readBytes(dir_ / "a.dat"), m.torn());
    EXPECT_EQ(fs::exists(journal_), c.kept);
    fs::remove(journal_);
  }
}

// A batch journal that this run may not trust (a second name of it,
// another user's, for this file or for another file it names) is neither
// obeyed nor removed, and ends the run with the files as they were.
TEST_F(BatchRecovery, ObeysOnlyAJournalItMayTrust) {
#if defined(_WIN32)
  GTEST_SKIP() << "links and owners of POSIX systems";
#else
  const Member& m = members_[0];
  const fs::path elsewhere = folder_.path() / "elsewhere";
  const struct {
    std::string name;
    Outcome outcome;
  } cases[] = {
      {"a journal with a second name", Outcome::kLinkedJournal},
      {"another user's journal", Outcome::kForeignJournal},
      {"another user's journal, b.dat theirs", Outcome::kForeignJournal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir_ / "a.dat", m.torn());
    writeBytes(dir_ / "b.dat", m.torn());
    fs::remove(journal_);
    fs::remove(elsewhere);
    if (c.name == "a journal with a second name") {
      writeBytes(elsewhere, journalOf({members_[0], members_[1]}));
      fs::create_hard_link(elsewhere, journal_);
    } else {
      writeJournal();
      if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
      ASSERT_EQ(chown(journal_.c_str(), 4321, 4321), 0);
      // Trusted for b.dat, whose owner it is, but not for a.dat, which it
      // names first.
      if (c.name == "another user's journal, b.dat theirs") {
        ASSERT_EQ(chown((dir_ / "b.dat").c_str(), 4321, 4321), 0);
      }
    }
    const fs::path run = c.name == "another user's journal, b.dat theirs" ? dir_ / "b.dat" : dir_ / "a.dat";
    const fs::path other = run.filename() == "a.dat" ? dir_ / "b.dat" : dir_ / "a.dat";
    const langswap::Recovery recovery = putRightAt(run);
    EXPECT_EQ(recovery.outcome, c.outcome);
    if (c.outcome == Outcome::kForeignJournal) {
      EXPECT_EQ(recovery.journalOwner, "4321");
    }
    EXPECT_EQ(readBytes(run), m.torn());
    EXPECT_EQ(readBytes(other), m.torn());
    EXPECT_TRUE(fs::exists(journal_)) << "it was removed";
    if (c.name == "another user's journal, b.dat theirs") {
      ASSERT_EQ(chown((dir_ / "b.dat").c_str(), 0, 0), 0);  // the test's own again
    }
  }
#endif
}

}  // namespace
}  // namespace langswap::test
