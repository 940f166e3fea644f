#include "testsupport/images.hpp"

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
    for (std::uint32_t i = 0; i < kBodyLengthSize; ++i) {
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

FlagTable flagsOf(const Blocks& blocks) {
  FlagTable flags;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) flags[k] = blocks[k].flag;
  return flags;
}

Bytes swapHeads(const Bytes& image, const Blocks& blocks, std::uint32_t k) {
  return withFlag(withFlag(image, kChainStart, blocks[k].flag), blockStart(blocks, k),
                  blocks[0].flag);
}

std::vector<RareFile> rareFiles() {
  const Blocks letters = letterBlocks();
  std::vector<RareFile> files;
  {
    Blocks blocks = letters;
    blocks[5].flag = blocks[0].flag;
    const Bytes image = buildImage(blocks);
    files.push_back({"equal flags change nothing", 5, image, image});
  }
  {
    Blocks blocks = letters;
    blocks[0].body = Bytes(10, 'D');  // a copy of block 3's flag
    const Bytes image = buildImage(blocks);
    files.push_back({"a copy before the head takes the swap", 3, image,
                     withFlag(withFlag(image, kChainStart, flagOf('D')), 78, flagOf('A'))});
  }
  {
    const Blocks digits = digitLetterBlocks();
    Blocks twoBytes = digits;
    twoBytes[1].body = {0x32, 0x63};  // the first two bytes of block 2's flag
    const Bytes passedOver = buildImage(twoBytes);
    files.push_back({"a mismatch after two bytes passes over the head", 2, passedOver,
                     withFlag(passedOver, kChainStart, digits[2].flag)});
    Blocks oneByte = digits;
    oneByte[1].body = {0x32};
    const Bytes matched = buildImage(oneByte);
    files.push_back({"a mismatch after one byte still matches the head", 2, matched,
                     swapHeads(matched, oneByte, 2)});
  }
  {
    Bytes tail(22, 'A');  // a copy of block 0's flag, 7A 7A, another copy
    tail[10] = tail[11] = 0x7a;
    const Bytes image = buildImage(letters, tail);
    files.push_back({"the alternation goes on past the blocks", 1, image,
                     withFlag(swapHeads(image, letters, 1), 303, flagOf('B'))});
  }
  {
    const Bytes image = buildImage(letters, Bytes(9, 'A'));
    files.push_back({"a partial match at the end is dropped", 1, image,
                     swapHeads(image, letters, 1)});
  }
  {
    // Nine bytes of block 2's flag end block 1's body: with the first byte of
    // block 2's head they make the match, and that head keeps nine of them.
    Blocks blocks = letters;
    blocks[1].body = Bytes(9, 'C');
    const Bytes image = buildImage(blocks);
    files.push_back({"a match may straddle a body and a head", 2, image,
                     withFlag(withFlag(image, kChainStart, flagOf('C')), 103, flagOf('A'))});
  }
  return files;
}

}  // namespace langswap::test
