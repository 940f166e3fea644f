// libFuzzer target: the players' record read from any bytes, and what it
// read written again.
#include <cstdio>
#include <cstdlib>

#include "testsupport/record_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = langswap::test::checkRecordInput(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
