// The fuzzer's seeds and every reproducer it has found, replayed through the
// fuzzer's own check on each build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testsupport/check.hpp"
#include "testsupport/record_check.hpp"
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

// The record reader's seed and reproducers, and each of its bytes changed
// and each length it can be cut to, through its fuzzer's check.
TEST(FuzzInputs, RecordInputsPassTheCheck) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LANGSWAP_SOURCE_DIR "/fuzz/record-regressions")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes input(std::istreambuf_iterator<char>(in), {});
    ++inputs;
    EXPECT_EQ(checkRecordInput(input.data(), input.size()), "") << entry.path();
    for (std::size_t at = 0; at < input.size(); ++at) {
      Bytes changed = input;
      changed[at] ^= 0x40;
      EXPECT_EQ(checkRecordInput(changed.data(), changed.size()), "") << entry.path() << ", byte " << at;
      EXPECT_EQ(checkRecordInput(input.data(), at), "") << entry.path() << ", cut to " << at;
    }
  }
  EXPECT_GE(inputs, 1u);
}

}  // namespace
}  // namespace langswap::test
