#include "testsupport/seeds.hpp"

#include <algorithm>

namespace langswap::test {

Bytes fuzzInput(int language, const Bytes& image, int room, int pieces) {
  Bytes input(1 + image.size());
  input[0] = static_cast<std::uint8_t>(language - 1 + 9 * room + 36 * pieces);
  std::copy(image.begin(), image.end(), input.begin() + 1);
  return input;
}

std::vector<std::pair<std::string, Bytes>> fuzzSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  const auto add = [&](std::string name, int language, const Bytes& image) {
    for (char& c : name) c = c == ' ' ? '-' : c;
    seeds.emplace_back(std::move(name), fuzzInput(language, image));
  };

  const Blocks letters = letterBlocks();
  add("worked example", 2, buildImage(letters));
  for (const RareFile& file : rareFiles()) add(file.name, file.language, file.image);
  // UTF-16 text: flags "en-<k>x" whose first pair is every other character's
  // (e and zero), bodies of the letters e and n and of flags' beginnings.
  Blocks utf16;
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    utf16[k].flag = {'e', 0, 'n', 0, '-', 0, static_cast<std::uint8_t>('0' + k), 0, 'x', 0};
    utf16[k].body = {'e', 0, 'e', 0, 'n', 0, 'e', 0, 'n', 0, '-', 0, 'e', 0};
  }
  add("utf16 text", 4, buildImage(utf16));

  Bytes exact = buildImage(letters);
  exact.resize(exact.size() - (kHeadSize - kFlagSize));  // ends with block 9's flag
  add("chain ends at the end", 9, exact);
  exact.pop_back();
  add("chain one byte short", 9, exact);

  // A tail of 140,000 bytes in which block 0's flag's first byte stands
  // alone at every seventh place, and then copies of the two flags: the
  // search passes two stretches of its wide compare before it finds them.
  Bytes tail(140'000, 'x');
  for (std::size_t i = 3; i < tail.size(); i += 7) tail[i] = 'A';
  for (const char letter : {'B', 'A', 'B'}) tail.insert(tail.end(), kFlagSize, static_cast<std::uint8_t>(letter));
  add("a long tail", 1, buildImage(letters, tail));
  return seeds;
}

}  // namespace langswap::test
