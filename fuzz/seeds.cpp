#include "fuzz/seeds.hpp"

namespace langswap::test {

std::vector<std::pair<std::string, Bytes>> fuzzSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  const auto add = [&](std::string name, std::uint8_t language, const Bytes& image) {
    Bytes input{static_cast<std::uint8_t>(language - 1)};
    input.insert(input.end(), image.begin(), image.end());
    seeds.emplace_back(std::move(name), std::move(input));
  };

  const Blocks letters = letterBlocks();
  add("worked-example", 2, buildImage(letters));
  add("alternation-past-the-blocks", 1, [&] {
    Bytes tail(22, 'A');
    tail[10] = tail[11] = 0x7a;
    return buildImage(letters, tail);
  }());
  add("copy-before-the-head", 3, [&] {
    Blocks blocks = letters;
    blocks[0].body = Bytes(10, 'D');
    return buildImage(blocks);
  }());

  const Blocks twoLetter = digitLetterBlocks();
  add("head-passed-over", 2, [&] {
    Blocks blocks = twoLetter;
    blocks[1].body = {0x32, 0x63};
    return buildImage(blocks);
  }());
  add("head-matched-after-one-byte", 2, [&] {
    Blocks blocks = twoLetter;
    blocks[1].body = {0x32};
    return buildImage(blocks);
  }());

  Bytes exact = buildImage(letters);
  exact.resize(exact.size() - (kHeadSize - kFlagSize));  // ends with block 9's flag
  add("chain-ends-at-the-end", 9, exact);
  exact.pop_back();
  add("chain-one-byte-short", 9, exact);
  return seeds;
}

}  // namespace langswap::test
