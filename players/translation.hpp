// The players' words in the player's language. Every sentence a player reads
// is a template in US English, looked up in the catalogue of the player's
// language (GNU gettext's, domain "langswap"), its numbers and names filled
// in afterwards by name, so that a translation may put them in any order.
// The console tool's lines never pass through here: scripts compare them.
// On Linux the catalogues are the system's gettext's, in the install's
// share/locale; on Windows they are built into each program, and chosen by
// the user's language of Windows' menus. translation_linux.cpp and
// translation_windows.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace langswap {

// A players' program's first step, in its main: the player's locale
// (setlocale) and, on Linux, the catalogues beside the program
// (../share/locale from its own folder, or the build's locale folder).
void startTranslation();

// `message` in the player's language, in UTF-8; itself where the catalogue
// has no translation of it.
std::string tr(const char* message);

// The form of `singular`/`plural` that the player's language uses for `n`
// (its own plural rule, not English's): "{count} file" or "{count} files".
std::string trPlural(const char* singular, const char* plural, std::uint64_t n);

// `message` as the catalogue translates it in `context` (gettext's
// msgctxt): one English word may take other words in a table's cell than
// in a sentence ("original": "Original", where a sentence says "im
// Original"). Itself where the catalogue has no translation of it.
std::string trIn(const char* context, const char* message);

// A message marked for the catalogue where it is defined, and translated
// where it is shown (a table of labels, say).
constexpr const char* trLater(const char* message) { return message; }

// `text` with each "{name}" replaced by the value given for that name
// ("{file}: {state}", {{"file", "menu.dat"}, {"state", "French"}}). A name
// given no value stays as it is; a value is never looked into for names.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The catalogues, by their gettext names; US English is the source and has
// none.
inline constexpr std::array<std::string_view, 8> kCatalogues = {"fr", "it", "de", "es", "pt_BR",
                                                                "es_419", "ko", "zh_TW"};

// The catalogue for a locale or language name ("fr_FR.UTF-8", "es-MX",
// "zh-Hant-HK", "pt"): Spanish of Spain for es and es_ES, Latin American
// Spanish for every other region (es_MX, es_US, es_419), Traditional Chinese
// for zh_TW, zh_HK, zh_MO and zh-Hant, Brazilian Portuguese for every pt;
// none (US English) for every other, zh_CN and "C" among them.
std::string_view catalogueOf(std::string_view locale);

// Which of the catalogue's plural forms stands for `n`: its Plural-Forms
// rule, as its .po file's header writes it.
std::size_t pluralFormOf(std::string_view catalogue, std::uint64_t n);

// The translation of `msgid` (of a plural message, its singular) in the
// GNU .mo catalogue `mo`, its plural forms separated by NUL; nothing where
// the catalogue has none or is not a whole .mo file.
std::optional<std::string_view> lookUp(std::span<const std::uint8_t> mo, std::string_view msgid);

#if defined(_WIN32)
// The .mo catalogue of that name built into this program; empty where none.
std::span<const std::uint8_t> builtInCatalogue(std::string_view catalogue);
#endif

}  // namespace langswap
