// Makes a synthetic text file for bench/copies.sh: the ten blocks of the
// sample (langswap-sample's flags, "**flag K**"), their bodies letters that
// begin no flag, the whole file MIB MiB, and COPIES copies of the flags of
// blocks 2 (fr) and 0, in turns, each of which a run for fr rewrites:
// spread evenly over the ten bodies, or all within block 0's.
// Usage: langswap_copies FILE MIB COPIES spread|within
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
  if (argc != 5 || (std::strcmp(argv[4], "spread") != 0 && std::strcmp(argv[4], "within") != 0)) {
    std::fputs("usage: langswap_copies FILE MIB COPIES spread|within\n", stderr);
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
  Blocks blocks;
  const std::uint64_t body = (size - heads) / kBlockCount;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    blocks[k].flag = sampleFlag(k);
    blocks[k].body.resize(k + 1 == kBlockCount ? size - heads - body * (kBlockCount - 1) : body);
    for (std::size_t i = 0; i < blocks[k].body.size(); ++i) {
      blocks[k].body[i] = static_cast<std::uint8_t>('a' + (i * 7 + k) % 26);
    }
  }
  // Copy i at the start of its equal share of the bodies it lies in.
  const std::uint64_t room = within ? body : body * kBlockCount;
  for (std::uint64_t i = 0; i < copies; ++i) {
    const std::uint64_t at = room * i / copies;
    Bytes& into = blocks[static_cast<std::size_t>(at / body)].body;
    const std::uint64_t in = std::min<std::uint64_t>(at % body, into.size() - langswap::kFlagSize);
    const langswap::Flag flag = sampleFlag(i % 2 == 0 ? 2 : 0);
    std::memcpy(into.data() + in, flag.data(), flag.size());
  }
  const Bytes image = langswap::test::buildImage(blocks);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out.flush() ? 0 : 1;
}
