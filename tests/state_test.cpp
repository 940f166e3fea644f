#include "players/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

// Block k's flag: ten bytes of 'A' + k.
FlagTable letters() {
  FlagTable flags;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) flags[k] = flagOf(static_cast<std::uint8_t>('A' + k));
  return flags;
}

FlagTable afterAll(FlagTable flags, const std::vector<int>& languages) {
  for (const int language : languages) flags = afterSwitch(flags, language);
  return flags;
}

TEST(StateOf, NamesEachArrangementOfTheRecordedFlags) {
  const FlagTable original = letters();
  FlagTable update = original;  // a game update with a new flag
  update[4] = flagOf('z');
  FlagTable shared = original;  // French's flag is block 0's own
  shared[2] = shared[0];
  FlagTable backwards = original;  // flags in no order: a mix is still told from another file
  std::reverse(backwards.begin(), backwards.end());
  const struct {
    std::string name;
    FlagTable flags;
    FlagTable original;
    FileState state;
  } cases[] = {
      {"original", original, original, {FileState::kOriginal, 0}},
      {"French", afterSwitch(original, 2), original, {FileState::kLanguage, 2}},
      {"Chinese", afterSwitch(original, 9), original, {FileState::kLanguage, 9}},
      {"ko, then fr", afterAll(original, {8, 2}), original, {FileState::kMixed, 0}},
      {"two blocks other than 0 exchanged", [&] {
         FlagTable flags = original;
         std::swap(flags[3], flags[4]);
         return flags;
       }(), original, {FileState::kMixed, 0}},
      {"a flag the record lacks", update, original, {FileState::kChanged, 0}},
      {"a language whose flag is block 0's", afterSwitch(shared, 2), shared, {FileState::kOriginal, 0}},
      {"a mix of flags in no order", afterAll(backwards, {8, 2}), backwards, {FileState::kMixed, 0}},
      {"a new flag among flags in no order", afterAll(update, {8}), backwards, {FileState::kChanged, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stateOf(c.flags, c.original), c.state) << c.name;
  }
}

// From any arrangement, the switches reach the target; from a language, one
// switch of it; from a mix, the last one first.
TEST(SwitchesTo, BringsEveryArrangementBackAsFewSwitchesAsCan) {
  const FlagTable original = letters();
  EXPECT_EQ(switchesTo(original, original), std::vector<int>{});
  EXPECT_EQ(switchesTo(afterSwitch(original, 8), original), std::vector<int>{8});
  EXPECT_EQ(switchesTo(afterAll(original, {8, 2}), original), (std::vector<int>{2, 8}));
  FlagTable apart = original;
  std::swap(apart[3], apart[4]);  // a cycle that does not pass block 0: three switches
  EXPECT_EQ(switchesTo(apart, original)->size(), 3u);
  EXPECT_EQ(afterAll(apart, *switchesTo(apart, original)), original);
  FlagTable update = original;
  update[4] = flagOf('z');
  EXPECT_FALSE(switchesTo(update, original));
  FlagTable backwards = original;
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(switchesTo(afterAll(backwards, {8, 2}), backwards), (std::vector<int>{2, 8}));
  // Every arrangement made of up to four switches, duplicates among the flags.
  FlagTable twins = original;
  twins[7] = twins[1];
  for (const FlagTable& start : {original, twins}) {
    for (int a = 1; a <= 9; ++a) {
      for (int b = 1; b <= 9; ++b) {
        for (int c = 1; c <= 9; c += 4) {
          const FlagTable mixed = afterAll(start, {a, b, c, a});
          const auto switches = switchesTo(mixed, start);
          ASSERT_TRUE(switches);
          EXPECT_EQ(afterAll(mixed, *switches), start);
          EXPECT_LE(switches->size(), 6u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace langswap::test
