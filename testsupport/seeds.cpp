#include "testsupport/seeds.hpp"

namespace langswap::test {

std::vector<std::pair<std::string, Bytes>> fuzzSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  const auto add = [&](std::string name, int language, const Bytes& image) {
    Bytes input{static_cast<std::uint8_t>(language - 1)};
    input.insert(input.end(), image.begin(), image.end());
    for (char& c : name) c = c == ' ' ? '-' : c;
    seeds.emplace_back(std::move(name), std::move(input));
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
