// Makes a synthetic text file for bench/copies.sh: the ten blocks of the
// sample (langswap-sample's flags, "**flag K**"), their bodies letters that
// begin no flag, the whole file MIB MiB, and COPIES copies of the flags of
// blocks 2 (fr) and 0, in turns, each of which a run for fr rewrites:
// spread evenly over the ten bodies, or all within block 0's. With
// --rewrite, the floor of those writes instead: it reads each copy of a file
// made so and writes its 10 bytes back in place, one pread and one pwrite a
// copy, then syncs the file once.
// Usage: langswap_copies [--rewrite] FILE MIB COPIES spread|within
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "testsupport/images.hpp"

namespace {

using langswap::kBlockCount;
using langswap::test::Blocks;
using langswap::test::Bytes;

langswap::Flag sampleFlag(std::uint32_t block) {
  const std::string text = "**flag " + std::to_string(block) + "**";
  langswap::Flag flag{};
  std::memcpy(flag.data(), text.data(), flag.size());
  return flag;
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool rewrite = argc > 1 && std::strcmp(argv[1], "--rewrite") == 0;
  if (rewrite) {
    --argc;
    ++argv;
  }
  if (argc != 5 || (std::strcmp(argv[4], "spread") != 0 && std::strcmp(argv[4], "within") != 0)) {
    std::fputs("usage: langswap_copies [--rewrite] FILE MIB COPIES spread|within\n", stderr);
    return 2;
  }
  const std::uint64_t size = std::strtoull(argv[2], nullptr, 10) << 20;
  const std::uint64_t copies = std::strtoull(argv[3], nullptr, 10);
  const bool within = std::strcmp(argv[4], "within") == 0;
  const std::uint64_t heads = langswap::kChainStart + std::uint64_t{kBlockCount} * langswap::kHeadSize;
  if (size < heads + kBlockCount * (copies * langswap::kFlagSize + 1)) {
    std::fputs("langswap_copies: too small for the copies\n", stderr);
    return 2;
  }
  const std::uint64_t body = (size - heads) / kBlockCount;
  const std::uint64_t room = within ? body : body * kBlockCount;
  // Where copy i lies in the bodies: at the start of its equal share.
  const std::uint64_t lastBody = size - heads - body * (kBlockCount - 1);
  const auto placeOf = [body, lastBody, room, copies](std::uint64_t i) {
    const std::uint64_t at = room * i / copies;
    const std::uint64_t block = at / body;
    const std::uint64_t blockSize = block + 1 == kBlockCount ? lastBody : body;
    return std::pair{block, std::min<std::uint64_t>(at % body, blockSize - langswap::kFlagSize)};
  };
  if (rewrite) {
    const int fd = open(argv[1], O_RDWR);
    if (fd < 0) return 1;
    for (std::uint64_t i = 0; i < copies; ++i) {
      const auto [block, in] = placeOf(i);
      const auto offset = static_cast<off_t>(langswap::kChainStart + (block + 1) * langswap::kHeadSize +
                                             block * body + in);
      langswap::Flag flag{};
      // A copy of one of the two flags, or the file is not one made so.
      if (pread(fd, flag.data(), flag.size(), offset) != static_cast<ssize_t>(flag.size()) ||
          (flag != sampleFlag(0) && flag != sampleFlag(2)) ||
          pwrite(fd, flag.data(), flag.size(), offset) != static_cast<ssize_t>(flag.size())) {
        return 1;
      }
    }
    return fsync(fd) == 0 && close(fd) == 0 ? 0 : 1;
  }
  Blocks blocks;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    blocks[k].flag = sampleFlag(k);
    blocks[k].body.resize(k + 1 == kBlockCount ? lastBody : body);
    for (std::size_t i = 0; i < blocks[k].body.size(); ++i) {
      blocks[k].body[i] = static_cast<std::uint8_t>('a' + (i * 7 + k) % 26);
    }
  }
  for (std::uint64_t i = 0; i < copies; ++i) {
    const auto [block, in] = placeOf(i);
    Bytes& into = blocks[static_cast<std::size_t>(block)].body;
    const langswap::Flag flag = sampleFlag(i % 2 == 0 ? 2 : 0);
    std::memcpy(into.data() + in, flag.data(), flag.size());
  }
  const Bytes image = langswap::test::buildImage(blocks);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out.flush() ? 0 : 1;
}
