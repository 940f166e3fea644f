#include "testsupport/seeds.hpp"

#include <algorithm>

namespace langswap::test {

Bytes fuzzInput(int language, const Bytes& image, int room) {
  Bytes input(1 + image.size());
  input[0] = static_cast<std::uint8_t>(language - 1 + 9 * room);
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
  Bytes exact = buildImage(letters);
  exact.resize(exact.size() - (kHeadSize - kFlagSize));  // ends with block 9's flag
  add("chain ends at the end", 9, exact);
  exact.pop_back();
  add("chain one byte short", 9, exact);
  return seeds;
}

}  // namespace langswap::test
