// The check of stored bytes (journals, records): the CRC-32 of IEEE 802.3,
// as zlib's crc32, stored in kCheckSize bytes after what it checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace langswap {

inline constexpr std::size_t kCheckSize = 4;

// The CRC-32 of `size` bytes that follow bytes whose CRC-32 is `crc` (0 for
// none).
std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0);

}  // namespace langswap
