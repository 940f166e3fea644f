// The fuzzer's seed inputs: a language byte, then an image.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testsupport/images.hpp"

namespace langswap::test {

// A fuzzer's input: the language, the room for recorded writes (0 to 3) and
// the size of the pieces of the scan in pieces (0 to 6: 10 to 52 bytes) as
// its first byte, then the image.
Bytes fuzzInput(int language, const Bytes& image, int room = 0, int pieces = 0);

// Named seeds, each name fit for a file: the worked example, the rare files,
// and chains that end exactly at the image's end and one byte short of it.
std::vector<std::pair<std::string, Bytes>> fuzzSeeds();

}  // namespace langswap::test
