// The byte search that the flag exchange scan is built on: where two given
// bytes of a flag stand at their places. Internal to patch/; declared here so
// that the tests can hold it against a plain loop.
#pragma once

#include <cstdint>

#include "patch/flags.hpp"

namespace langswap {

// The two bytes of `flag` that are rarest in the text of games' files, by a
// fixed table: the fewer places hold both, the fewer the scan looks at.
BytePair rarestPairOf(const Flag& flag);

// Returns the first p in [from, end - kFlagSize] with p[pair.first] == pair.a
// and p[pair.second] == pair.b, or null: the first place from `from` where
// the whole flag may stand. Reads nothing outside [from, end).
const std::uint8_t* findPair(const std::uint8_t* from, const std::uint8_t* end, const BytePair& pair);

}  // namespace langswap
