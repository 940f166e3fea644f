// The fuzzer's seeds and every reproducer it has found, replayed through the
// fuzzer's own check on each build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testsupport/check.hpp"
#include "testsupport/seeds.hpp"

namespace langswap::test {
namespace {

TEST(FuzzInputs, SeedsPassTheCheck) {
  for (const auto& [name, input] : fuzzSeeds()) {
    EXPECT_EQ(checkInput(input.data(), input.size()), "") << name;
  }
}

TEST(FuzzInputs, RegressionsPassTheCheck) {
  for (const auto& entry : std::filesystem::directory_iterator(LANGSWAP_SOURCE_DIR "/fuzz/regressions")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes input(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(checkInput(input.data(), input.size()), "") << entry.path();
  }
}

}  // namespace
}  // namespace langswap::test
