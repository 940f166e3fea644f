#include "players/translation.hpp"

namespace langswap {

// Until the catalogues are built in, every message is its US English source.
std::string tr(const char* message) { return message; }

std::string trPlural(const char* singular, const char* plural, std::uint64_t n) {
  return n == 1 ? singular : plural;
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

}  // namespace langswap
