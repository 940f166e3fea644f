// The players' words in the player's language. Every sentence a player reads
// is a template in US English, looked up in the catalogue of the player's
// language (GNU gettext's, domain "langswap"), its numbers and names filled
// in afterwards by name, so that a translation may put them in any order.
// The console tool's lines never pass through here: scripts compare them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace langswap {

// `message` in the player's language, in UTF-8; itself where the catalogue
// has no translation of it.
std::string tr(const char* message);

// The form of `singular`/`plural` that the player's language uses for `n`
// (its own plural rule, not English's): "{count} file" or "{count} files".
std::string trPlural(const char* singular, const char* plural, std::uint64_t n);

// A message marked for the catalogue where it is defined, and translated
// where it is shown (a table of labels, say).
constexpr const char* trLater(const char* message) { return message; }

// `text` with each "{name}" replaced by the value given for that name
// ("{file}: {state}", {{"file", "menu.dat"}, {"state", "French"}}). A name
// given no value stays as it is; a value is never looked into for names.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace langswap
