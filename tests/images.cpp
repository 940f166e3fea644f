#include "tests/images.hpp"

#include <algorithm>

namespace langswap::test {

Flag flagOf(std::uint8_t byte) {
  Flag flag;
  flag.fill(byte);
  return flag;
}

Bytes buildImage(const Blocks& blocks, const Bytes& tail) {
  Bytes image(kChainStart, 0);
  for (const Block& block : blocks) {
    Bytes head(kHeadSize, 0);
    std::copy(block.flag.begin(), block.flag.end(), head.begin());
    const auto body = static_cast<std::uint32_t>(block.body.size());
    for (std::uint32_t i = 0; i < 4; ++i) {
      head[kBodyLengthOffset + i] = static_cast<std::uint8_t>(body >> (8 * i));
    }
    image.insert(image.end(), head.begin(), head.end());
    image.insert(image.end(), block.body.begin(), block.body.end());
  }
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

Blocks letterBlocks() {
  Blocks blocks;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    blocks[k].flag = flagOf(static_cast<std::uint8_t>('A' + k));
  }
  return blocks;
}

Blocks digitLetterBlocks() {
  Blocks blocks;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    blocks[k].flag = {static_cast<std::uint8_t>(0x30 + k),
                      static_cast<std::uint8_t>(0x61 + k),
                      0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};
  }
  return blocks;
}

std::uint32_t blockStart(const Blocks& blocks, std::uint32_t k) {
  std::uint32_t start = kChainStart;
  for (std::uint32_t i = 0; i < k; ++i) {
    start += kHeadSize + static_cast<std::uint32_t>(blocks[i].body.size());
  }
  return start;
}

Bytes withFlag(Bytes image, std::uint32_t offset, const Flag& flag) {
  std::copy(flag.begin(), flag.end(), image.begin() + offset);
  return image;
}

}  // namespace langswap::test
