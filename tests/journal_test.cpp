#include "app/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/journal_file.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;
using Path = std::basic_string<ArgChar>;

TEST(Crc32, IsZlibs) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32Of(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
            0xCBF43926u);
  EXPECT_EQ(crc32Of(nullptr, 0), 0u);
}

// The journal lies beside the file under a name made of the file's own last
// component: no path can put it in another folder.
TEST(JournalPath, LiesBesideTheFile) {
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
#if defined(_WIN32)
      {P("C:\\game\\a.dat"), P("C:\\game"), P("C:\\game\\.a.dat.langswap-journal")},
      {P("C:\\a.dat"), P("C:\\"), P("C:\\.a.dat.langswap-journal")},
      {P("\\\\?\\UNC\\server\\share\\a.dat"), P("\\\\?\\UNC\\server\\share"),
       P("\\\\?\\UNC\\server\\share\\.a.dat.langswap-journal")},
#endif
  };
#undef P
  for (const auto& c : cases) {
    const JournalPath place = journalPathOf(c.path);
    EXPECT_EQ(place.folder, c.folder);
    EXPECT_EQ(place.journal, c.journal);
  }
}

// The worked example for "fr": blocks 0 and 2 swap their flags.
struct Example {
  Blocks blocks = letterBlocks();
  Bytes original = buildImage(blocks);
  Bytes swapped = swapHeads(original, blocks, 2);
  Plan plan = planOf({kChainStart, blockStart(blocks, 2)});

  static Plan planOf(const std::vector<std::uint32_t>& offsets) {
    Plan plan;
    for (const std::uint32_t offset : offsets) {
      plan.spans[plan.count++] = {offset, kFlagSize};
      plan.bytes += kFlagSize;
    }
    return plan;
  }
  Bytes originals() const { return under(original); }
  Bytes news() const { return under(swapped); }
  // `image`'s bytes under the plan's spans, one after another.
  Bytes under(const Bytes& image) const {
    Bytes bytes;
    for (std::size_t i = 0; i < plan.count; ++i) {
      const auto from = image.begin() + plan.spans[i].offset;
      bytes.insert(bytes.end(), from, from + plan.spans[i].size);
    }
    return bytes;
  }
  Bytes journal() const {
    const Bytes kept = originals();
    const JournalBytes encoded =
        encodeJournal(static_cast<std::uint32_t>(original.size()), plan, kept.data(), news().data());
    return Bytes(encoded.bytes.get(), encoded.bytes.get() + encoded.size);
  }
};

TEST(Journal, DecodesWhatItEncoded) {
  const Example example;
  const Bytes journal = example.journal();
  ASSERT_EQ(journal.size(), 16 + 2 * 8 + 2 * 20 + 4u);
  const std::optional<JournalView> view = decodeJournal(journal.data(), journal.size());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->length, example.original.size());
  ASSERT_EQ(view->count, 2u);
  EXPECT_EQ(view->offsetOf(1), blockStart(example.blocks, 2));
  EXPECT_EQ(view->sizeOf(1), kFlagSize);
  EXPECT_EQ(Bytes(view->originals, view->originals + 20), example.originals());
  EXPECT_EQ(Bytes(view->news, view->news + 20), example.news());
}

// A run that died while it wrote its journal leaves a part of it, or bytes
// that never reached the disk: no such journal is taken for a whole one.
TEST(Journal, RefusesEveryChangedOrCutJournal) {
  const Bytes journal = Example().journal();
  for (std::size_t size = 0; size < journal.size(); ++size) {
    EXPECT_FALSE(decodeJournal(journal.data(), size)) << "cut to " << size;
  }
  for (std::size_t at = 0; at < journal.size(); ++at) {
    Bytes changed = journal;
    changed[at] ^= 0x10;
    EXPECT_FALSE(decodeJournal(changed.data(), changed.size())) << "byte " << at;
  }
  Bytes longer = journal;
  longer.push_back(0);
  EXPECT_FALSE(decodeJournal(longer.data(), longer.size()));
}

// Spans out of order, or past the file's length, are refused even with a
// checksum that holds: no run of ours writes such a journal.
TEST(Journal, RefusesSpansOutOfOrderOrPastTheFile) {
  Example example;
  const auto resealed = [](Bytes journal, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) journal[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    const std::size_t checked = journal.size() - 4;
    const std::uint32_t crc = crc32Of(journal.data(), checked);
    for (int i = 0; i < 4; ++i) journal[checked + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    return journal;
  };
  const Bytes journal = example.journal();
  // Resealed, the second span moved but still after the first, and the file
  // as long as the last span's end, are still whole.
  ASSERT_TRUE(decodeJournal(resealed(journal, 24, 63).data(), journal.size()));
  ASSERT_TRUE(decodeJournal(resealed(journal, 8, 113).data(), journal.size()));
  // Then: the spans overlapping, the last past the file, a span of no bytes,
  // one span more than the journal holds.
  for (const auto& [at, value] : std::vector<std::pair<std::size_t, std::uint32_t>>{
           {24, 62}, {8, 112}, {20, 0}, {12, 3}}) {
    SCOPED_TRACE(at);
    const Bytes changed = resealed(journal, at, value);
    EXPECT_FALSE(decodeJournal(changed.data(), changed.size()));
  }
}

TEST(Journal, JudgesTheFileByItsLengthAndBytes) {
  const Example example;
  const Bytes journal = example.journal();
  const JournalView view = *decodeJournal(journal.data(), journal.size());
  const auto length = static_cast<std::uint32_t>(example.original.size());
  const Flag& flag0 = example.blocks[0].flag;
  const Flag& flag2 = example.blocks[2].flag;
  Flag halfway = flag0;  // a flag torn inside itself, its first half new
  std::copy(flag2.begin(), flag2.begin() + 5, halfway.begin());
  Flag neither = flag0;
  neither[9] = '?';
  const std::uint32_t block2 = blockStart(example.blocks, 2);
  const struct {
    std::string name;
    Bytes file;
    std::uint32_t length;
    JournalVerdict verdict;
  } cases[] = {
      {"untouched", example.original, length, JournalVerdict::kUntouched},
      {"finished", example.swapped, length, JournalVerdict::kFinished},
      {"first flag written", withFlag(example.original, kChainStart, flag2), length, JournalVerdict::kTorn},
      {"second flag written", withFlag(example.original, block2, flag0), length, JournalVerdict::kTorn},
      {"a flag torn inside", withFlag(example.original, kChainStart, halfway), length, JournalVerdict::kTorn},
      {"a byte that is neither", withFlag(example.original, kChainStart, neither), length, JournalVerdict::kStale},
      {"another length", example.original, length + 1, JournalVerdict::kStale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(judgeJournal(view, c.length, example.under(c.file).data()), c.verdict);
  }
}

// A byte that the run writes with its own value holds it either way; any other
// value there means another file.
TEST(Journal, AByteThatStaysTheSameMustStillHoldIt) {
  Example example;
  example.swapped[kChainStart] = example.original[kChainStart];
  const Bytes journal = example.journal();
  const JournalView view = *decodeJournal(journal.data(), journal.size());
  const auto length = static_cast<std::uint32_t>(example.original.size());
  EXPECT_EQ(judgeJournal(view, length, example.under(example.swapped).data()),
            JournalVerdict::kFinished);
  Bytes other = example.swapped;
  other[kChainStart] ^= 1;
  EXPECT_EQ(judgeJournal(view, length, example.under(other).data()), JournalVerdict::kStale);
}

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A descriptor of the file open for reading and writing, as a run has it.
Descriptor openForUpdate(const fs::path& path) {
#if defined(_WIN32)
  return Descriptor(_wopen(path.c_str(), _O_RDWR | _O_BINARY));
#else
  return Descriptor(open(path.c_str(), O_RDWR));
#endif
}

class Recovery : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("langswap-journal-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Puts right the file at `path` as a run does.
  Outcome putRightAt(const fs::path& path) {
    const Descriptor fd = openForUpdate(path);
    EXPECT_TRUE(fd);
    return putRight(fd.get(), path.c_str());
  }

  fs::path dir_;
  const Example example_;
};

fs::path journalOf(const fs::path& file) {
  std::string name(".");
  name += file.filename().string();
  name += ".langswap-journal";
  return file.parent_path() / name;
}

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
  const Bytes cut(journal.begin(), journal.end() - 1);
  const struct {
    std::string name;
    Bytes file;
    Bytes journal;
    Bytes after;
  } cases[] = {
      {"torn", torn, journal, example_.original},
      {"finished", example_.swapped, journal, example_.swapped},
      {"untouched", example_.original, journal, example_.original},
      {"a journal whose checksum fails", torn, broken, torn},
      {"a journal cut short", torn, cut, torn},
      {"a file since made longer", longer, journal, longer},
      {"a file since replaced", replaced, journal, replaced},
  };
  const fs::path file = dir_ / "text.dat";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file, c.file);
    writeBytes(journalOf(file), c.journal);
    EXPECT_EQ(putRightAt(file).status, 0);
    EXPECT_EQ(readBytes(file), c.after);
    EXPECT_FALSE(fs::exists(journalOf(file))) << "the journal was left";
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
  EXPECT_EQ(putRightAt(copy / "text.dat").status, 0);
  EXPECT_EQ(readBytes(copy / "text.dat"), example_.original);
  EXPECT_FALSE(fs::exists(journalOf(copy / "text.dat")));
  EXPECT_EQ(readBytes(game / "text.dat"), torn) << "the original folder was touched";
}

// No file or link at the journal's name is followed or trusted unless it is
// a regular file of the run's user or the file's owner.
TEST_F(Recovery, TrustsNoLinkNorAnotherUsersJournal) {
#if defined(_WIN32)
  GTEST_SKIP() << "links and owners of POSIX systems";
#else
  const fs::path file = dir_ / "text.dat";
  const Bytes torn = withFlag(example_.original, kChainStart, example_.blocks[2].flag);
  const fs::path elsewhere = dir_ / "elsewhere";
  writeBytes(elsewhere, example_.journal());
  for (const std::string kind : {"link", "folder", "other user's"}) {
    SCOPED_TRACE(kind);
    writeBytes(file, torn);
    fs::remove_all(journalOf(file));
    if (kind == "link") {
      fs::create_symlink(elsewhere, journalOf(file));
    } else if (kind == "folder") {
      fs::create_directory(journalOf(file));
    } else {
      writeBytes(journalOf(file), example_.journal());
      if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
      ASSERT_EQ(chown(journalOf(file).c_str(), 4321, 4321), 0);
    }
    EXPECT_EQ(putRightAt(file).status, 0);
    EXPECT_EQ(readBytes(file), torn);
    EXPECT_TRUE(fs::exists(fs::symlink_status(journalOf(file)))) << "it was removed";
    EXPECT_EQ(readBytes(elsewhere), example_.journal());
  }
#endif
}

// A journal that writeJournal made is the journal that putRight reads, and it
// never overwrites a file that stands at its name.
TEST_F(Recovery, WritesTheJournalItReads) {
  const fs::path file = dir_ / "text.dat";
  writeBytes(file, example_.original);
  const Bytes originals = example_.originals();
  const Bytes news = example_.news();
  const auto length = static_cast<std::uint32_t>(example_.original.size());
  const Journal journal =
      writeJournal(file.c_str(), length, example_.plan, originals.data(), news.data());
  ASSERT_TRUE(journal.made);
  EXPECT_EQ(readBytes(journalOf(file)), example_.journal());
#if defined(_WIN32)
  EXPECT_NE(GetFileAttributesW(journalOf(file).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "not hidden";
#endif
  const Journal second =
      writeJournal(file.c_str(), length, example_.plan, originals.data(), news.data());
  EXPECT_FALSE(second.made) << "a journal was made over another";
  EXPECT_EQ(readBytes(journalOf(file)), example_.journal());
  removeJournal(journal);
  EXPECT_FALSE(fs::exists(journalOf(file)));
}

}  // namespace
}  // namespace langswap::test
