// Throughput of the flag exchange scan over 64 MiB images: a table of bodies
// (the text between the block heads) by flags, each beside the byte-at-a-time
// reference on the same image, and memchr over each body.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/changes.hpp"
#include "patch/flags.hpp"
#include "testsupport/images.hpp"
#include "testsupport/reference.hpp"

namespace {

using langswap::test::Bytes;

constexpr std::size_t kImageSize = std::size_t{64} << 20;

// Letters in roughly English frequencies, for words.
constexpr std::string_view kLetters =
    "eeeeeeeeeeeettttttttaaaaaaaaoooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddllll"
    "cccuuummwwffggyyppbbvkjxqz";

// `size` bytes of one kind of body.
Bytes body(std::string_view kind, std::size_t size) {
  std::mt19937 rng(42);
  const auto below = [&rng](std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng);
  };
  Bytes bytes;
  bytes.reserve(size + 16);
  const auto letter = [&] { return static_cast<char32_t>(kLetters[below(kLetters.size())]); };
  const auto syllable = [&] {  // but none whose low byte is 0x01
    char32_t c = 0x01;
    while ((c & 0xff) == 0x01) c = static_cast<char32_t>(0xac00 + below(11172));
    return c;
  };
  // One character of text: Latin as itself or as UTF-16LE, Hangul as UTF-16LE.
  const auto put = [&](char32_t c) {
    if (kind == "english") {
      bytes.push_back(static_cast<std::uint8_t>(c));
    } else {
      bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
      bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  };
  while (bytes.size() < size) {
    if (kind == "random") {
      bytes.push_back(static_cast<std::uint8_t>(2 + below(254)));  // all but 0x00 and 0x01
    } else if (kind == "zeros") {
      bytes.push_back(0);
    } else {
      for (std::size_t i = 1 + below(9); i > 0; --i) put(kind == "hangul" ? syllable() : letter());
      put(below(12) == 0 ? '\n' : ' ');
    }
  }
  bytes.resize(size);
  return bytes;
}

// Block k's flag, for each kind of flag: a byte that no text body holds;
// the commonest letter first; the commonest pair first; a short UTF-16 string,
// "en-<k>x"; nine times the commonest letter. Each ends in bytes of its own.
langswap::Flag flagOf(std::string_view kind, std::uint32_t k) {
  const std::string common(9, 'e');
  const std::map<std::string_view, std::string_view> starts = {
      {"lacking", "\x01"}, {"e", "e"}, {"ee", "ee"}, {"utf16", std::string_view("e\0n\0-\0", 6)},
      {"eeeeeeeee", common}};
  langswap::Flag flag = langswap::test::flagOf(static_cast<std::uint8_t>(0x80 + k));
  const std::string_view start = starts.at(kind);
  std::copy(start.begin(), start.end(), flag.begin());
  if (kind == "utf16") {
    flag[6] = static_cast<std::uint8_t>('0' + k);
    flag[7] = 0;
    flag[8] = 'x';
    flag[9] = 0;
  }
  return flag;
}

// Ten blocks, each flag of `flags` and each body a tenth of the image.
Bytes image(std::string_view bodies, std::string_view flags) {
  const std::size_t size = kImageSize / langswap::kBlockCount - 100;
  const Bytes text = body(bodies, size);
  langswap::test::Blocks blocks;
  for (std::uint32_t k = 0; k < langswap::kBlockCount; ++k) {
    blocks[k].flag = flagOf(flags, k);
    blocks[k].body = text;
  }
  return langswap::test::buildImage(blocks);
}

// swapFlags with the record of writes that a run gives it.
bool swapRecorded(std::uint8_t* bytes, std::uint32_t length, int language) {
  std::vector<std::uint32_t> offsets(langswap::kRecordedWrites);
  langswap::FlagWrites writes{offsets};
  return langswap::swapFlags(bytes, length, language, writes);
}

bool reference(std::uint8_t* bytes, std::uint32_t length, int language) {
  return langswap::test::referenceSwapFlags(bytes, length, language);
}

using Swap = bool(std::uint8_t*, std::uint32_t, int);

// The scan of language 2: block 0's flag, then block 2's over the next
// tenth of the image, then block 0's again over the rest. A swap undoes the
// one before, so every iteration scans the same image.
void scan(benchmark::State& state, Swap* swap, std::string_view bodies, std::string_view flags) {
  Bytes bytes = image(bodies, flags);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(swap(bytes.data(), length, 2));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void memchrOver(benchmark::State& state, std::string_view bodies) {
  const Bytes bytes = body(bodies, kImageSize);
  for (auto _ : state) {
    // A byte that no body holds: memchr reads it whole.
    benchmark::DoNotOptimize(std::memchr(bytes.data(), 0x01, bytes.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

const int registered = [] {
  for (const char* bodies : {"english", "latin16", "hangul", "random", "zeros"}) {
    benchmark::RegisterBenchmark((std::string("memchr/") + bodies).c_str(), memchrOver, bodies)
        ->Unit(benchmark::kMillisecond);
    for (const char* flags : {"lacking", "e", "ee", "utf16", "eeeeeeeee"}) {
      const std::string cell = std::string(bodies) + "/" + flags;
      benchmark::RegisterBenchmark(("swapFlags/" + cell).c_str(), scan, &swapRecorded, bodies, flags)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("reference/" + cell).c_str(), scan, &reference, bodies, flags)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
