// Numbers in stored bytes (journals, records), least significant byte
// first whatever the processor's order.
#pragma once

#include <cstdint>

namespace langswap {

inline constexpr std::uint32_t littleEndianAt(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

inline constexpr void putLittleEndian(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace langswap
