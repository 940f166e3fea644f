// The language tags that the command line accepts.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace langswap {

// Row k - 1 holds the tag of language k, whose block is block k.
inline constexpr std::array<std::string_view, 9> kLanguageTags = {
    "en-US", "fr", "it", "de", "es", "pt-BR", "es-419", "ko", "zh-Hant"};

// Returns the language index (1 to 9) of `tag`, compared whole and
// case-sensitively, character by character with the ASCII tags, or 0 when it
// is none of them.
template <typename Char>
int findLanguage(std::basic_string_view<Char> tag) {
  const auto same = [](Char typed, char known) { return typed == static_cast<Char>(known); };
  for (std::size_t row = 0; row < kLanguageTags.size(); ++row) {
    if (std::ranges::equal(tag, kLanguageTags[row], same)) return static_cast<int>(row) + 1;
  }
  return 0;
}

}  // namespace langswap
