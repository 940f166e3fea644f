// Which tests skipped, and why: each test program says so at its end, and
// appends every test it ran, and each that skipped with its reason, to the
// file that LANGSWAP_SKIPS names, where CTest's last test (tests/skips.cmake)
// holds them to the table of docs/testing.md.
#pragma once

namespace langswap::test {

// Adds the listener that notes each skipped test and its reason. Call after
// testing::InitGoogleTest.
void noteSkips();

}  // namespace langswap::test
