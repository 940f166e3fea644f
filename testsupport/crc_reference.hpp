// The CRC-32 of IEEE 802.3 written as plainly as it can be, a bit at a time:
// the oracle that the engine's fast one is checked against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace langswap::test {

// The CRC-32 of `size` bytes that follow bytes whose CRC-32 is `crc`.
std::uint32_t referenceCrc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0);

}  // namespace langswap::test
