// The flag exchange written as plainly as it can be: the oracle that the
// real one is checked against, by the differential test and by the fuzzer.
#pragma once

#include <cstdint>
#include <vector>

namespace langswap::test {

// Does what swapFlags promises, walking the chain one field at a time and
// then scanning one byte at a time with the literal state machine. Where
// `offsets` is given, it receives the offset of every flag written.
bool referenceSwapFlags(std::uint8_t* image, std::uint32_t length, int language,
                        std::vector<std::uint32_t>* offsets = nullptr);

}  // namespace langswap::test
