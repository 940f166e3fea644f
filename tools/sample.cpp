// langswap-sample make <file> | show <file>
// Makes a small synthetic text file with ten language blocks, or shows the
// flag at the head of each block of a file, so that the tool can be seen at
// work without a game file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "patch/flags.hpp"

namespace {

using langswap::kBlockCount;
using langswap::kChainStart;

int makeSample(const char* path) {
  // Block 0 holds the language that has no tag; blocks 1 to 9 the tagged ones.
  const std::string_view bodies[kBlockCount] = {
      "(no tag) Hello!", "en-US Hello!", "fr Bonjour !", "it Ciao!", "de Hallo!",
      "es \xc2\xa1Hola!", "pt-BR Ol\xc3\xa1!", "es-419 \xc2\xa1Hola!",
      "ko \xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94!",
      "zh-Hant \xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x81"};
  std::string image = "langswap sample text file, made up for the demo.\n";
  image.resize(kChainStart, ' ');
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    std::string head = "**flag " + std::to_string(k) + "**";
    head.resize(langswap::kHeadSize, '\0');
    const std::uint32_t length = static_cast<std::uint32_t>(bodies[k].size()) + 1;
    for (std::uint32_t i = 0; i < langswap::kBodyLengthSize; ++i) {
      head[langswap::kBodyLengthOffset + i] = static_cast<char>(length >> (8 * i));
    }
    image += head;
    image += bodies[k];
    image += '\n';
  }
  std::ofstream out(path, std::ios::binary);
  out << image;
  return out.flush() ? 0 : 1;
}

int showFlags(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    std::printf("%s cannot be opened\n", path);
    return 1;
  }
  const std::vector<std::uint8_t> image(std::istreambuf_iterator<char>(in), {});
  langswap::FlagTable flags;
  if (in.bad() ||
      !langswap::findFlags(image.data(), static_cast<std::uint32_t>(image.size()), flags)) {
    std::printf("%s holds no ten language blocks\n", path);
    return 1;
  }
  for (std::uint32_t k = 0; k < kBlockCount; ++k) {
    std::printf("  block %u: ", k);
    for (const std::uint8_t b : flags[k]) {
      if (b >= 0x20 && b < 0x7f) {
        std::putchar(b);
      } else {
        std::printf("\\x%02x", b);
      }
    }
    std::putchar('\n');
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return makeSample(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "show") == 0) return showFlags(argv[2]);
  std::puts("usage: langswap-sample make <file> | show <file>");
  return 2;
}
