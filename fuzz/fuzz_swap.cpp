// libFuzzer target: swapFlags on any image, checked against the reference.
#include <cstdio>
#include <cstdlib>

#include "testsupport/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = langswap::test::checkInput(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
