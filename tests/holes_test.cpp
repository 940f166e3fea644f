#include "engine/holes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace langswap::test {
namespace {

// A file of `length` bytes with the holes `holes` (ascending).
struct SparseFile {
  std::uint64_t length;
  std::vector<Extent> holes;
};

// The first hole of `file` at or after `at`, as lseek's SEEK_HOLE and
// SEEK_DATA show it: past the last hole, the file's end.
std::optional<Extent> nextHole(const SparseFile& file, std::uint64_t at) {
  for (const Extent& hole : file.holes) {
    if (hole.end > at) return Extent{std::max(hole.start, at), hole.end};
  }
  return Extent{file.length, file.length};
}

// The holes found under the spans `spans` of `file`, with room for `room`.
std::optional<std::vector<SpanHole>> holesUnder(const SparseFile& file, const std::vector<Span>& spans,
                                                std::size_t room = 16) {
  std::vector<SpanHole> holes(room);
  const auto found = findSpanHoles(spans, [&file](std::uint64_t at) { return nextHole(file, at); },
                                   std::span<SpanHole>(holes));
  if (!found) return std::nullopt;
  holes.resize(*found);
  return holes;
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(FindSpanHoles, FindsWhatEachSpanWritesIntoAHoleAndNoMore) {
  struct Case {
    std::string name;
    std::uint64_t length;
    std::vector<Extent> fileHoles;
    std::vector<Span> spans;
    std::vector<SpanHole> holes;
  };
  const std::vector<Case> cases = {
      {"spans over data", 100'000, {{8192, 16384}}, {{53, 10}, {20'000, 10}}, {}},
      {"no holes at all", 100'000, {}, {{53, 10}}, {}},
      // A flag at the start of a hole of 64 MiB reserves its own bytes, not
      // the rest of the hole, which the give-back would punch whole.
      {"a flag over a long hole", 80 * kMiB, {{8192, 8192 + 64 * kMiB}}, {{53, 10}, {8192, 10}},
       {{8192, 8202, 8192 + 64 * kMiB}}},
      {"a span from data into a hole", 100'000, {{8192, 16384}}, {{8000, 300}},
       {{8192, 8300, 16384}}},
      {"a span across a hole into data", 100'000, {{8192, 12288}}, {{8000, 5000}},
       {{8192, 12288, 12288}}},
      {"a span across two holes", 100'000, {{4096, 8192}, {12288, 16384}}, {{5000, 10'000}},
       {{5000, 8192, 8192}, {12288, 15000, 16384}}},
      // A hole that begins where a span ends lies under none of its bytes,
      // and the later span over a hole still finds its own.
      {"a hole right after a span", 100'000, {{8192, 12288}, {20'480, 24'576}},
       {{8182, 10}, {20'480, 10}}, {{20'480, 20'490, 24'576}}},
      {"a hole that ends where a span begins", 100'000, {{4096, 8192}}, {{8192, 10}}, {}},
      {"a hole that runs to the file's end", 30'000, {{8192, 30'000}}, {{29'990, 10}},
       {{29'990, 30'000, 30'000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto holes = holesUnder({c.length, c.fileHoles}, c.spans);
    ASSERT_TRUE(holes.has_value());
    EXPECT_EQ(*holes, c.holes);
  }
}

// Thousands of flags over data and two holes (one running to the file's
// end): the holes found are those that each span finds alone, and the file
// is asked once for each stretch that holds no answer yet, not once a span.
TEST(FindSpanHoles, ManySpansAskOnceForEachStretch) {
  const SparseFile file{1'000'000, {{200'000, 300'000}, {900'000, 1'000'000}}};
  std::vector<Span> spans;
  for (std::uint32_t at = 53; at + 10 <= file.length; at += 997) spans.push_back({at, 10});
  std::vector<SpanHole> alone;
  for (const Span& span : spans) {
    const auto holes = holesUnder(file, {span});
    ASSERT_TRUE(holes.has_value());
    alone.insert(alone.end(), holes->begin(), holes->end());
  }
  ASSERT_GT(alone.size(), 100u);
  int asked = 0;
  std::vector<SpanHole> holes(alone.size());
  const auto found = findSpanHoles(spans,
                                   [&file, &asked](std::uint64_t at) {
                                     ++asked;
                                     return nextHole(file, at);
                                   },
                                   std::span<SpanHole>(holes));
  ASSERT_TRUE(found.has_value());
  holes.resize(*found);
  EXPECT_EQ(holes, alone);
  // From the first span (the first hole), and from the first past it (the
  // second, which holds every span after).
  EXPECT_EQ(asked, 2);
}

TEST(FindSpanHoles, GivesUpWhenTheHolesOutnumberTheRoom) {
  SparseFile file{100'000, {}};
  std::vector<Span> spans;
  for (std::uint32_t k = 0; k < 3; ++k) {
    file.holes.push_back({8192 * (k + 1), 8192 * (k + 1) + 4096});
    spans.push_back({8192 * (k + 1), 10});
  }
  EXPECT_EQ(holesUnder(file, spans, 3)->size(), 3u);
  EXPECT_FALSE(holesUnder(file, spans, 2).has_value());
}

}  // namespace
}  // namespace langswap::test
