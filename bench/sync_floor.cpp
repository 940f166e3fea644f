// The floor under a players' run at one sync a file: for each file given,
// in one process, open it, read its chain's heads as far as block 2, write
// the flags of blocks 0 and 2 swapped (what "fr" writes from the original),
// sync it and close it; nothing else (no lock, no journal, no record, no
// scan). bench/players.sh times it beside langswap-set.
// Usage: langswap_sync_floor FILE...
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint32_t kChainStart = 53;
constexpr std::uint32_t kHeadSize = 25;
constexpr std::uint32_t kFlagSize = 10;

// Swaps the flags of blocks 0 and 2 of the file open as `fd`; false where it
// cannot.
bool swapFlags(int fd) {
  std::array<std::uint8_t, kHeadSize> head{};
  std::array<std::array<std::uint8_t, kFlagSize>, 3> flags{};
  std::array<std::uint32_t, 3> starts{};
  std::uint64_t at = kChainStart;
  for (std::size_t k = 0; k < 3; ++k) {
    if (pread(fd, head.data(), head.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(head.size())) return false;
    starts[k] = static_cast<std::uint32_t>(at);
    for (std::size_t i = 0; i < kFlagSize; ++i) flags[k][i] = head[i];
    const std::uint32_t body = std::uint32_t{head[16]} | std::uint32_t{head[17]} << 8 |
                               std::uint32_t{head[18]} << 16 | std::uint32_t{head[19]} << 24;
    at += kHeadSize + std::uint64_t{body};
  }
  return pwrite(fd, flags[2].data(), kFlagSize, starts[0]) == kFlagSize &&
         pwrite(fd, flags[0].data(), kFlagSize, starts[2]) == kFlagSize && fsync(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDWR | O_CLOEXEC);
    const bool done = fd >= 0 && swapFlags(fd);
    if (fd >= 0 && close(fd) != 0) failed = 1;
    if (!done) {
      std::fprintf(stderr, "%s: not swapped\n", argv[i]);
      failed = 1;
    }
  }
  return failed;
}
