// The languages as players know them: each tag's language, in English and in
// its own words, for the players' front ends. The tags are the console
// tool's table (engine/languages.hpp), in its order.
#pragma once

#include <array>
#include <string_view>

#include "engine/languages.hpp"
#include "players/translation.hpp"

namespace langswap {

struct LanguageName {
  std::string_view tag;
  std::string_view english;  // "French"; marked for the catalogues, as a sentence names it
  std::string_view own;      // "Français", in UTF-8
};

// Row k - 1 names language k.
inline constexpr std::array<LanguageName, kLanguageTags.size()> kLanguageNames = {{
    {"en-US", trLater("English (US)"), "English (US)"},
    {"fr", trLater("French"), "Fran\xc3\xa7" "ais"},
    {"it", trLater("Italian"), "Italiano"},
    {"de", trLater("German"), "Deutsch"},
    {"es", trLater("Spanish"), "Espa\xc3\xb1ol"},
    {"pt-BR", trLater("Portuguese (Brazil)"), "Portugu\xc3\xaas (Brasil)"},
    {"es-419", trLater("Spanish (Latin America)"), "Espa\xc3\xb1ol (Latinoam\xc3\xa9rica)"},
    {"ko", trLater("Korean"), "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"},
    {"zh-Hant", trLater("Chinese (Traditional)"), "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x88\xe7\xb9\x81\xe9\xab\x94\xef\xbc\x89"},
}};

// The names of language `language` (1 to 9).
constexpr const LanguageName& languageNamesOf(int language) {
  return kLanguageNames[static_cast<std::size_t>(language - 1)];
}

}  // namespace langswap
