#include "players/translation.hpp"

#include <string>

namespace langswap {

std::string trIn(const char* context, const char* message) {
  // A catalogue keeps a message of a context under the context, EOT, and
  // the message: what tr gives back unchanged where it has none.
  const std::string key = std::string(context) + '\004' + message;
  std::string found = tr(key.c_str());
  return found == key ? std::string(message) : found;
}

std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  filled.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    filled.append(text.substr(at, open - at));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto* value = values.begin();
    while (value != values.end() && value->first != name) ++value;
    if (value != values.end()) {
      filled.append(value->second);
      at = close + 1;
    } else {
      filled += '{';
      at = open + 1;
    }
  }
  filled.append(text.substr(at));
  return filled;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view catalogueOf(std::string_view locale) {
  // The language, then a script of four letters (zh-Hant-HK) and a region,
  // separated by "_" or "-", before any ".UTF-8" or "@euro".
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string_view language;
  std::string_view script;
  std::string_view region;
  for (std::size_t part = 0; !locale.empty(); ++part) {
    const std::size_t end = locale.find_first_of("_-");
    const std::string_view word = locale.substr(0, end);
    locale = end == std::string_view::npos ? std::string_view() : locale.substr(end + 1);
    if (part == 0) {
      language = word;
    } else if (word.size() == 4 && script.empty() && region.empty()) {
      script = word;
    } else if (region.empty()) {
      region = word;  // Windows' "es-ES_tradnl", Spain's Spanish in its old order, ends in more
    }
  }
  if (same(language, "fr")) return "fr";
  if (same(language, "it")) return "it";
  if (same(language, "de")) return "de";
  if (same(language, "ko")) return "ko";
  if (same(language, "pt")) return "pt_BR";
  if (same(language, "es")) return region.empty() || same(region, "ES") ? "es" : "es_419";
  if (same(language, "zh")) {
    if (same(script, "Hant") || same(region, "TW") || same(region, "HK") || same(region, "MO")) return "zh_TW";
  }
  return {};
}

std::size_t pluralFormOf(std::string_view catalogue, std::uint64_t n) {
  // Korean and Chinese: one form. French and Brazilian Portuguese: 0 and 1
  // take the singular. The others: 1 alone.
  if (catalogue == "ko" || catalogue == "zh_TW") return 0;
  if (catalogue == "fr" || catalogue == "pt_BR") return n > 1 ? 1 : 0;
  return n != 1 ? 1 : 0;
}

namespace {

// A .mo file's 32-bit word at `at`, in the order its magic number says.
std::optional<std::uint32_t> wordAt(std::span<const std::uint8_t> mo, std::size_t at, bool big) {
  if (at > mo.size() || mo.size() - at < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t byte = mo[at + (big ? i : 3 - i)];
    value = (value << 8) | byte;
  }
  return value;
}

// The string that the table entry at `at` (its length, then its offset)
// points to.
std::optional<std::string_view> stringAt(std::span<const std::uint8_t> mo, std::size_t at, bool big) {
  const std::optional<std::uint32_t> length = wordAt(mo, at, big);
  const std::optional<std::uint32_t> offset = wordAt(mo, at + 4, big);
  if (!length || !offset || *offset > mo.size() || mo.size() - *offset <= *length) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(mo.data()) + *offset, *length);
}

}  // namespace

std::optional<std::string_view> lookUp(std::span<const std::uint8_t> mo, std::string_view msgid) {
  if (msgid.empty()) return std::nullopt;  // the header, which is no message
  constexpr std::uint32_t kMagic = 0x950412de;
  const std::optional<std::uint32_t> little = wordAt(mo, 0, false);
  if (!little) return std::nullopt;
  const bool big = *little != kMagic;
  if (big && wordAt(mo, 0, true) != kMagic) return std::nullopt;
  const std::optional<std::uint32_t> count = wordAt(mo, 8, big);
  const std::optional<std::uint32_t> originals = wordAt(mo, 12, big);
  const std::optional<std::uint32_t> translations = wordAt(mo, 16, big);
  if (!count || !originals || !translations) return std::nullopt;
  // msgfmt sorts the originals by their bytes; a plural's is its singular,
  // NUL, its plural.
  std::size_t low = 0;
  std::size_t high = *count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::optional<std::string_view> original = stringAt(mo, *originals + 8 * middle, big);
    if (!original) return std::nullopt;
    const std::string_view key = original->substr(0, original->find('\0'));
    const int order = key.compare(msgid);
    if (order == 0) return stringAt(mo, *translations + 8 * middle, big);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

}  // namespace langswap
