#include <windows.h>

#include <string>

#include "players/translation.hpp"

namespace langswap {

namespace {

// The catalogue of the user's language of Windows' menus and dialogs (Wine
// takes it from LC_ALL, LC_MESSAGES or LANG, where the system has that
// locale); none for US English and for every language without one.
std::string_view userCatalogue() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  const int size = LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0);
  std::string ascii;
  for (int i = 0; i + 1 < size; ++i) ascii += name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
  return catalogueOf(ascii);  // one of its own constant names
}

}  // namespace

// Windows has no locale to set for the players' words: each message looks up
// the user's language afresh, which costs a call and a binary search.
void startTranslation() {}

std::string tr(const char* message) {
  const std::string_view catalogue = userCatalogue();
  const std::optional<std::string_view> found =
      catalogue.empty() ? std::nullopt : lookUp(builtInCatalogue(catalogue), message);
  return found && !found->empty() ? std::string(*found) : std::string(message);
}

std::string trPlural(const char* singular, const char* plural, std::uint64_t n) {
  const std::string_view catalogue = userCatalogue();
  const std::optional<std::string_view> found =
      catalogue.empty() ? std::nullopt : lookUp(builtInCatalogue(catalogue), singular);
  if (found) {
    // The forms, each ended by NUL but the last.
    std::string_view forms = *found;
    for (std::size_t form = pluralFormOf(catalogue, n); form > 0 && !forms.empty(); --form) {
      const std::size_t end = forms.find('\0');
      forms = end == std::string_view::npos ? std::string_view() : forms.substr(end + 1);
    }
    forms = forms.substr(0, forms.find('\0'));
    if (!forms.empty()) return std::string(forms);
  }
  return n == 1 ? singular : plural;
}

}  // namespace langswap
