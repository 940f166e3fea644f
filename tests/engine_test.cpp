// The file cycle's promises to the front ends that decide on a write from an
// earlier look at the file: nothing is written to a file that holds other
// flags now, and a lost flag is put back alone.
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace langswap::test
