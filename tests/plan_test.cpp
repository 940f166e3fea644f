#include "app/plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace langswap::test {
namespace {

struct Written {
  std::uint32_t offset;
  std::uint32_t size;
  bool operator==(const Written&) const = default;
};

// The spans planned for a record that had room for exactly `recorded`.
std::vector<Written> spansFor(std::vector<std::uint32_t> recorded, std::uint32_t count,
                              std::uint32_t last) {
  const Plan plan = planWrites(FlagWrites{recorded, count, last});
  std::vector<Written> spans;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < plan.count; ++i) {
    spans.push_back({plan.spans[i].offset, plan.spans[i].size});
    bytes += plan.spans[i].size;
  }
  EXPECT_EQ(plan.bytes, bytes);
  return spans;
}

TEST(PlanWrites, OneSpanPerFlagAndFlagsLessThanAFlagApartInOne) {
  EXPECT_EQ(spansFor({53, 103}, 2, 103), (std::vector<Written>{{53, 10}, {103, 10}}));
  EXPECT_EQ(spansFor({53, 63}, 2, 63), (std::vector<Written>{{53, 20}}));
  EXPECT_EQ(spansFor({53, 72}, 2, 72), (std::vector<Written>{{53, 29}}));
  EXPECT_EQ(spansFor({53, 73}, 2, 73), (std::vector<Written>{{53, 10}, {73, 10}}));
}

// Past the record, one span runs from the last recorded flag on to the end of
// the last flag written: every write lies in it.
TEST(PlanWrites, OneSpanCoversTheWritesPastTheRecord) {
  EXPECT_EQ(spansFor({53, 103}, 5, 500), (std::vector<Written>{{53, 10}, {103, 407}}));
  EXPECT_EQ(spansFor({53, 103}, 3, 113), (std::vector<Written>{{53, 10}, {103, 20}}));
  EXPECT_EQ(spansFor({}, 3, 200), (std::vector<Written>{{53, 157}}));
}

}  // namespace
}  // namespace langswap::test
