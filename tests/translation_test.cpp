#include "players/translation.hpp"

#include <gtest/gtest.h>

namespace langswap {
namespace {

TEST(Fill, PutsEachValueWhereItsNameStands) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"{file}: {state}", "menu.dat: French"},
      {"{state} ({file})", "French (menu.dat)"},         // any order
      {"{file}, {file}", "menu.dat, menu.dat"},          // twice
      {"{other} {file}", "{other} menu.dat"},            // a name given no value stays
      {"{file} {", "menu.dat {"},                        // an unclosed brace stays
      {"no names", "no names"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fill(c.text, {{"file", "menu.dat"}, {"state", "French"}}), c.expected) << c.text;
  }
}

TEST(Fill, NeverLooksIntoAValueForNames) {
  EXPECT_EQ(fill("{a}{b}", {{"a", "{b}"}, {"b", "x"}}), "{b}x");
}

}  // namespace
}  // namespace langswap
