// Throughput of the flag exchange scan over a 64 MiB text-like image, beside
// memchr over the same buffer and the byte-at-a-time reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <algorithm>
#include <array>
#include <random>
#include <string_view>

#include "patch/flags.hpp"
#include "testsupport/images.hpp"
#include "testsupport/reference.hpp"

namespace {

using langswap::test::Bytes;

constexpr std::size_t kImageSize = std::size_t{64} << 20;

// Words of letters in roughly English frequencies, spaces and line breaks.
Bytes text(std::size_t size, std::mt19937& rng) {
  static constexpr char kLetters[] =
      "eeeeeeeeeeeettttttttaaaaaaaaoooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddllll"
      "cccuuummwwffggyyppbbvkjxqz";
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::uniform_int_distribution<int> wordLength(1, 9);
  std::uniform_int_distribution<int> lineBreak(0, 11);
  Bytes bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    for (int i = wordLength(rng); i > 0; --i) {
      bytes.push_back(static_cast<std::uint8_t>(kLetters[letter(rng)]));
    }
    bytes.push_back(lineBreak(rng) == 0 ? '\n' : ' ');
  }
  bytes.resize(size);
  return bytes;
}

// Ten blocks of text, each flag `prefix` followed by bytes of its own.
Bytes textImage(std::string_view prefix) {
  std::mt19937 rng(42);
  langswap::test::Blocks blocks;
  const std::size_t body = kImageSize / langswap::kBlockCount - 100;
  for (std::uint32_t k = 0; k < langswap::kBlockCount; ++k) {
    blocks[k].flag = langswap::test::flagOf(static_cast<std::uint8_t>(0x80 + k));
    std::copy(prefix.begin(), prefix.end(), blocks[k].flag.begin());
    blocks[k].body = text(body, rng);
  }
  return langswap::test::buildImage(blocks);
}

using Swap = bool(std::uint8_t*, std::uint32_t, int);

bool swapRecorded(std::uint8_t* image, std::uint32_t length, int language) {
  std::array<std::uint32_t, 64> offsets;
  langswap::FlagWrites writes{offsets};
  return langswap::swapFlags(image, length, language, writes);
}

bool reference(std::uint8_t* image, std::uint32_t length, int language) {
  return langswap::test::referenceSwapFlags(image, length, language);
}

void scan(benchmark::State& state, Swap* swap, std::string_view prefix) {
  Bytes image = textImage(prefix);
  const auto length = static_cast<std::uint32_t>(image.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(swap(image.data(), length, 2));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void memchrOverTheImage(benchmark::State& state) {
  const Bytes image = textImage("\x01");
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(image.data(), 0xff, image.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}

// Flags that start with a byte that the text never holds; then worse cases
// for the skip: flags that start with the commonest letter, and with the
// commonest pair of letters.
BENCHMARK(memchrOverTheImage)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, swapFlags_binaryFlags, &swapRecorded, "\x01")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, reference_binaryFlags, &reference, "\x01")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, swapFlags_flagsStartWithE, &swapRecorded, "e")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, reference_flagsStartWithE, &reference, "e")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, swapFlags_flagsStartWithEE, &swapRecorded, "ee")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, reference_flagsStartWithEE, &reference, "ee")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
