// The file cycle's promises to the front ends that decide on a write from an
// earlier look at the file: nothing is written to a file that holds other
// flags now, a lost flag is put back alone, and one run brings the heads to
// any arrangement as the switches to it would.
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/switches.hpp"

#include "testsupport/files.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;

TEST(Expect, WritesOnlyAFileThatHoldsTheFlagsExpected) {
  const TestFolder folder("engine");
  const fs::path file = folder.path() / "menu.dat";
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const Bytes french = swapHeads(original, blocks, 2);
  Options options;
  options.expect = flagsOf(blocks);
  writeBytes(file, french);
  EXPECT_EQ(switchLanguage(file.c_str(), 8, options).outcome, Outcome::kNotAsRead);
  EXPECT_EQ(putFlag(file.c_str(), 2, blocks[0].flag, options).outcome, Outcome::kNotAsRead);
  EXPECT_EQ(readBytes(file), french);
  writeBytes(file, original);
  const Report report = switchLanguage(file.c_str(), 2, options);
  EXPECT_EQ(report.outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(file), french);
}

// A switch cut short between its two writes leaves block 0's flag lost:
// putFlag writes it at block 2, and nothing else.
TEST(PutFlag, WritesOneFlagAndNothingElse) {
  const TestFolder folder("engine");
  const fs::path file = folder.path() / "menu.dat";
  Blocks blocks = letterBlocks();
  blocks[4].body = Bytes(40, 'b');
  const Bytes original = buildImage(blocks);
  const Bytes torn = withFlag(original, kChainStart, blocks[2].flag);
  writeBytes(file, torn);
  EXPECT_EQ(putFlag(file.c_str(), 2, blocks[0].flag).outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(file), swapHeads(original, blocks, 2));
  EXPECT_EQ(putFlag(file.c_str(), 9, flagOf('z')).outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(file), withFlag(swapHeads(original, blocks, 2), blockStart(blocks, 9), flagOf('z')));
  writeBytes(file, Bytes(100, 'x'));
  EXPECT_EQ(putFlag(file.c_str(), 2, blocks[0].flag).outcome, Outcome::kNoChain);
  EXPECT_EQ(readBytes(file), Bytes(100, 'x'));
#if !defined(_WIN32)  // where another program may write a file that a run holds
  // Changed by another program after the read: left as that program left
  // it.
  writeBytes(file, torn);
  Options options;
  const Bytes other = withFlag(torn, blockStart(blocks, 5), flagOf('o'));
  options.atStep = [&](Step) { writeBytes(file, other); };
  EXPECT_EQ(putFlag(file.c_str(), 2, blocks[0].flag, options).outcome, Outcome::kCannotRead);
  EXPECT_EQ(readBytes(file), other);
#endif
}

// Runs switchLanguage (Options::headsOnly) for each switch from the file's
// flags `from` to `to`: the first outcome that is not kDone, or kDone.
Outcome switchAll(const fs::path& file, const FlagTable& from, const FlagTable& to) {
  Options options;
  options.headsOnly = true;
  const std::vector<int> switches = *switchesTo(from, to);
  for (const int language : switches) {
    const Outcome outcome = switchLanguage(file.c_str(), language, options).outcome;
    if (outcome != Outcome::kDone) return outcome;
  }
  return Outcome::kDone;
}

// From the original, each language and a mix (Korean, then French) to each
// language and the original: one run of arrangeFlags leaves the bytes that
// the switches leave, in a file with bodies and a tail.
TEST(ArrangeFlags, OneRunFromEachStateToEachOtherEqualsTheSwitches) {
  const TestFolder folder("engine");
  const fs::path switched = folder.path() / "switched.dat";
  const fs::path arranged = folder.path() / "arranged.dat";
  Blocks blocks = letterBlocks();
  for (std::uint32_t k = 0; k < kBlockCount; ++k) blocks[k].body = Bytes(7 * k + 3, static_cast<std::uint8_t>('a' + k));
  const Bytes original = buildImage(blocks, Bytes(33, 'z'));
  const FlagTable flags = flagsOf(blocks);
  std::vector<std::pair<std::string, FlagTable>> states{{"original", flags}};
  for (int k = 1; k < static_cast<int>(kBlockCount); ++k) states.emplace_back("language " + std::to_string(k), afterSwitch(flags, k));
  states.emplace_back("a mix", afterSwitch(afterSwitch(flags, 8), 2));
  for (const auto& [fromName, from] : states) {
    writeBytes(switched, original);
    ASSERT_EQ(switchAll(switched, flags, from), Outcome::kDone);
    const Bytes start = readBytes(switched);
    for (std::size_t t = 0; t + 1 < states.size(); ++t) {
      const auto& [toName, to] = states[t];
      SCOPED_TRACE(fromName + " to " + toName);
      writeBytes(switched, start);
      writeBytes(arranged, start);
      ASSERT_EQ(switchAll(switched, from, to), Outcome::kDone);
      Options options;
      options.expect = from;
      EXPECT_EQ(arrangeFlags(arranged.c_str(), to, options).outcome, Outcome::kDone);
      EXPECT_EQ(readBytes(arranged), readBytes(switched));
    }
  }
}

// Copies of a flag that some switch on the way would write too: nothing is
// written, as the switches refuse (kFlagCopies) on the way. The original's
// flag of block 0 after block 8: French to Korean refuses at its second
// switch. Korean's flag there: the original to Korean-then-French refuses
// only once the first switch has put Korean's flag at block 0, which the
// file does not hold yet.
TEST(ArrangeFlags, WritesNothingWhereASwitchOnTheWayWouldWriteACopy) {
  const TestFolder folder("engine");
  const fs::path file = folder.path() / "menu.dat";
  const Blocks blocks = letterBlocks();
  const FlagTable flags = flagsOf(blocks);
  const struct {
    const char* name;
    std::size_t copied;  // the block whose flag block 9's body holds
    FlagTable from;
    FlagTable to;
  } cases[] = {{"French to Korean", 0, afterSwitch(flags, 2), afterSwitch(flags, 8)},
               {"the original to a mix", 8, flags, afterSwitch(afterSwitch(flags, 8), 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks copies = blocks;
    for (std::size_t k = 0; k < kBlockCount; ++k) copies[k].flag = c.from[k];
    copies[9].body.assign(blocks[c.copied].flag.begin(), blocks[c.copied].flag.end());
    const Bytes start = buildImage(copies);
    writeBytes(file, start);
    EXPECT_EQ(arrangeFlags(file.c_str(), c.to).outcome, Outcome::kFlagCopies);
    EXPECT_EQ(readBytes(file), start);
    EXPECT_EQ(switchAll(file, c.from, c.to), Outcome::kFlagCopies);
  }
}

// What arrangeFlags refuses, the file as it was each time: flags other than
// expected, a target that is no arrangement of the file's flags, a file with
// no chain, one changed by another program while the run read it; and the
// target it holds already, which it leaves without a write.
TEST(ArrangeFlags, RefusesWhatItCannotArrangeAndWritesNothingThere) {
  const TestFolder folder("engine");
  const fs::path file = folder.path() / "menu.dat";
  const Blocks blocks = letterBlocks();
  const Bytes original = buildImage(blocks);
  const FlagTable flags = flagsOf(blocks);
  const FlagTable korean = afterSwitch(flags, 8);
  writeBytes(file, original);
  Options options;
  options.expect = korean;
  EXPECT_EQ(arrangeFlags(file.c_str(), korean, options).outcome, Outcome::kNotAsRead);
  FlagTable other = korean;
  other[3] = flagOf('o');
  EXPECT_EQ(arrangeFlags(file.c_str(), other).outcome, Outcome::kNotAsRead);
  EXPECT_EQ(readBytes(file), original);
  EXPECT_EQ(arrangeFlags(file.c_str(), flags).outcome, Outcome::kDone);
  EXPECT_EQ(readBytes(file), original);
  writeBytes(file, Bytes(100, 'x'));
  EXPECT_EQ(arrangeFlags(file.c_str(), korean).outcome, Outcome::kNoChain);
  EXPECT_EQ(readBytes(file), Bytes(100, 'x'));
#if !defined(_WIN32)  // where another program may write a file that a run holds
  writeBytes(file, original);
  const Bytes changed = withFlag(original, blockStart(blocks, 5), flagOf('o'));
  Options changing;
  changing.atStep = [&](Step at) {
    if (at == Step::kAfterScan) writeBytes(file, changed);
  };
  EXPECT_EQ(arrangeFlags(file.c_str(), korean, changing).outcome, Outcome::kCannotRead);
  EXPECT_EQ(readBytes(file), changed);
#endif
}

}  // namespace
}  // namespace langswap::test
