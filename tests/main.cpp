// The unit tests' main: GoogleTest's, noting which tests skipped and why.
#include <gtest/gtest.h>

#include "testsupport/skips.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  langswap::test::noteSkips();
  return RUN_ALL_TESTS();
}
