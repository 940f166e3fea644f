// Reads and writes at an offset of any size, in calls that every C runtime
// does whole.
#pragma once

#include <algorithm>
#include <cstdint>

namespace langswap {

// No read or write at an offset passes this many bytes in one call: some C
// runtimes fail larger writes after doing part of them.
inline constexpr std::uint32_t kLargestTransfer = std::uint32_t{1} << 30;

// Calls `call(done, chunk)`, which moves the `chunk` bytes that follow the
// first `done` of `size` and returns how many it moved (0 when it failed),
// until all `size` have moved or a call fails. Returns how many moved.
template <typename Call>
std::uint32_t transferInChunks(std::uint32_t size, Call call) {
  std::uint32_t done = 0;
  while (done < size) {
    const std::uint32_t moved = call(done, std::min(size - done, kLargestTransfer));
    if (moved == 0) break;
    done += moved;
  }
  return done;
}

}  // namespace langswap
