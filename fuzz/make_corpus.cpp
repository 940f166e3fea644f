// Writes the fuzzer's seed inputs into a folder: make_corpus <folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "testsupport/seeds.hpp"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::puts("usage: make_corpus <folder>");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto& [name, input] : langswap::test::fuzzSeeds()) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()),
              static_cast<std::streamsize>(input.size()));
    if (!out.flush()) return 1;
  }
  return 0;
}
