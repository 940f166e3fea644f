// The fuzzer's seed inputs: a language byte, then an image.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/images.hpp"

namespace langswap::test {

// Named seeds: the worked example, heads passed over, copies of flags, and
// chains that end exactly at the image's end and one byte short of it.
std::vector<std::pair<std::string, Bytes>> fuzzSeeds();

}  // namespace langswap::test
