#include "players/translation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if !defined(_WIN32)
#include <libintl.h>
#include <unistd.h>
#endif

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

namespace langswap {
namespace {

// The catalogues the build made, as gettext finds them:
// <build>/locale/<name>/LC_MESSAGES/langswap.mo.
std::filesystem::path builtCatalogue(std::string_view name) {
  return std::filesystem::path(LANGSWAP_BINARY_DIR) / "locale" / std::string(name) / "LC_MESSAGES" / "langswap.mo";
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CatalogueOf, MapsEachLocaleToTheLanguagesCatalogue) {
  struct Case {
    std::string_view locale;
    std::string_view catalogue;
  };
  const Case cases[] = {
      {"fr_FR.UTF-8", "fr"}, {"fr_CA", "fr"}, {"fr", "fr"}, {"fr-BE", "fr"}, {"fr_FR@euro", "fr"},
      {"it_IT.UTF-8", "it"}, {"de_AT", "de"}, {"de-DE", "de"}, {"ko_KR.UTF-8", "ko"}, {"ko-KR", "ko"},
      // Spain's Spanish, and every other region's the Latin American one.
      {"es", "es"}, {"es_ES.UTF-8", "es"}, {"es-ES", "es"}, {"es-ES_tradnl", "es"},
      {"es_MX.UTF-8", "es_419"}, {"es_AR", "es_419"}, {"es_CO", "es_419"}, {"es_CL", "es_419"},
      {"es_PE", "es_419"}, {"es_VE", "es_419"}, {"es_US", "es_419"}, {"es-419", "es_419"},
      {"es_419", "es_419"}, {"es-MX", "es_419"},
      {"pt_BR.UTF-8", "pt_BR"}, {"pt_PT", "pt_BR"}, {"pt", "pt_BR"}, {"pt-BR", "pt_BR"},
      // Traditional Chinese where it is written; none for the Simplified.
      {"zh_TW.UTF-8", "zh_TW"}, {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh-Hant", "zh_TW"},
      {"zh-Hant-HK", "zh_TW"}, {"zh-TW", "zh_TW"}, {"zh_CN.UTF-8", ""}, {"zh_SG", ""}, {"zh-Hans-CN", ""},
      {"zh", ""},
      // US English, and every language without a catalogue.
      {"C", ""}, {"C.UTF-8", ""}, {"POSIX", ""}, {"", ""}, {"en_US.UTF-8", ""}, {"en_GB", ""},
      {"ja_JP", ""}, {"frr_DE", ""}, {"ru", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(catalogueOf(c.locale), c.catalogue) << c.locale;
}

TEST(LookUp, FindsEachMessageOfTheBuiltCatalogue) {
  const std::vector<std::uint8_t> mo = bytesOf(builtCatalogue("fr"));
  ASSERT_FALSE(mo.empty());
  EXPECT_EQ(lookUp(mo, "French"), std::optional<std::string_view>("fran\xc3\xa7" "ais"));
  EXPECT_EQ(lookUp(mo, "{state} now."), std::optional<std::string_view>("maintenant {state}."));
  // A plural's forms, each ended by NUL but the last.
  EXPECT_EQ(lookUp(mo, "{count} file"), std::optional<std::string_view>(std::string_view("{count} fichier\0{count} fichiers", 32)));
  EXPECT_EQ(lookUp(mo, "no such message"), std::nullopt);
  // A message of a context, under the context, EOT and the message: a cell's
  // word alone, where the sentences' word has a preposition.
  const std::vector<std::uint8_t> de = bytesOf(builtCatalogue("de"));
  EXPECT_EQ(lookUp(de, "original"), std::optional<std::string_view>("im Original"));
  EXPECT_EQ(lookUp(de, "language column\004original"), std::optional<std::string_view>("Original"));
  EXPECT_EQ(lookUp(mo, ""), std::nullopt);  // the header is no message
}

TEST(LookUp, FindsNothingInWhatIsNoWholeCatalogue) {
  const std::vector<std::uint8_t> mo = bytesOf(builtCatalogue("fr"));
  ASSERT_GT(mo.size(), 28u);
  // Cut anywhere, or with its magic number or a table's place spoilt, it
  // gives nothing, and reads nothing past its end.
  for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{20}, std::size_t{28}, mo.size() / 2,
                                 mo.size() - 1}) {
    const std::vector<std::uint8_t> cut(mo.begin(), mo.begin() + static_cast<std::ptrdiff_t>(size));
    const std::optional<std::string_view> found = lookUp(cut, "French");
    if (found) {
      EXPECT_GE(reinterpret_cast<const std::uint8_t*>(found->data()), cut.data()) << size;
      EXPECT_LE(reinterpret_cast<const std::uint8_t*>(found->data()) + found->size(), cut.data() + cut.size()) << size;
    }
  }
  for (const std::size_t at : {std::size_t{0}, std::size_t{12}, std::size_t{16}}) {
    std::vector<std::uint8_t> spoilt = mo;
    spoilt[at + 3] = 0x7f;
    EXPECT_EQ(lookUp(spoilt, "French"), std::nullopt) << at;
  }
}

#if defined(_WIN32)
TEST(BuiltInCatalogue, IsTheBuildsCatalogueOfEachLanguage) {
  for (const std::string_view catalogue : kCatalogues) {
    const std::span<const std::uint8_t> built = builtInCatalogue(catalogue);
    const std::vector<std::uint8_t> file = bytesOf(builtCatalogue(catalogue));
    ASSERT_FALSE(file.empty()) << catalogue;
    EXPECT_TRUE(std::equal(built.begin(), built.end(), file.begin(), file.end())) << catalogue;
  }
  EXPECT_TRUE(builtInCatalogue("ja").empty());
}
#else
// gettext finds a locale's catalogue by its own name, then by its
// language's: the build's copies under regional names make that the
// catalogue that catalogueOf names, as Windows chooses it.
TEST(BuiltCatalogues, AreFoundForEachLocaleAsCatalogueOfMapsIt) {
  for (const std::string_view locale :
       {"fr_FR", "fr_CA", "it_IT", "de_DE", "de_CH", "es_ES", "es", "es_MX", "es_AR", "es_CO", "es_CL", "es_PE",
        "es_VE", "es_US", "es_UY", "pt_BR", "pt_PT", "pt", "ko_KR", "zh_TW", "zh_HK", "zh_MO", "zh_CN", "zh_SG",
        "en_US", "en_GB", "ja_JP"}) {
    const std::string name(locale);
    std::filesystem::path found = builtCatalogue(name);
    if (!std::filesystem::exists(found)) found = builtCatalogue(name.substr(0, name.find('_')));
    const std::string_view catalogue = catalogueOf(locale);
    if (catalogue.empty()) {
      EXPECT_FALSE(std::filesystem::exists(found)) << locale;
    } else {
      EXPECT_EQ(bytesOf(found), bytesOf(builtCatalogue(catalogue))) << locale;
    }
  }
}

// A message of a context is the catalogue's translation in that context,
// not the one of the same message without it, and the message itself where
// the catalogue has none: the build's German catalogue, through LANGUAGE.
TEST(TrIn, IsTheTranslationInItsContext) {
  ASSERT_EQ(setenv("LANGUAGE", "de", 1), 0);
  ASSERT_EQ(setenv("LC_ALL", "C.UTF-8", 1), 0);
  startTranslation();
  EXPECT_EQ(trIn("language column", "original"), "Original");
  EXPECT_EQ(tr("original"), "im Original");
  EXPECT_EQ(trIn("language column", "no such message"), "no such message");
  EXPECT_EQ(trIn("no such context", "original"), "original");
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  std::setlocale(LC_ALL, "C");
}

// Each catalogue's plural rule as its .po file's header writes it, which
// glibc's gettext evaluates: a catalogue of that header, whose form k is
// "k", asked for every n from 0 to 1000.
TEST(PluralFormOf, IsEachCataloguesOwnRule) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("langswap-plurals-" + std::to_string(getpid()));
  for (const std::string_view catalogue : kCatalogues) {
    SCOPED_TRACE(catalogue);
    std::ifstream po(std::filesystem::path(LANGSWAP_SOURCE_DIR) / "po" / (std::string(catalogue) + ".po"));
    std::string header;
    for (std::string line; std::getline(po, line);) {
      if (line.starts_with("\"Plural-Forms: ")) header = line;
    }
    ASSERT_FALSE(header.empty());
    const std::size_t forms = std::stoul(header.substr(header.find("nplurals=") + 9));
    const std::filesystem::path messages = dir / std::string(catalogue) / "LC_MESSAGES";
    std::filesystem::create_directories(messages);
    {
      std::ofstream out(messages / "plurals.po");
      out << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n" << header << "\n\n"
          << "msgid \"one\"\nmsgid_plural \"many\"\n";
      for (std::size_t k = 0; k < forms; ++k) out << "msgstr[" << k << "] \"" << k << "\"\n";
    }
    // A domain a catalogue: gettext keeps what it found by domain and locale,
    // not by LANGUAGE.
    ASSERT_EQ(std::system(("msgfmt -o '" + (messages / ("plurals-" + std::string(catalogue) + ".mo")).string() + "' '" +
                           (messages / "plurals.po").string() + "'").c_str()),
              0);
  }
  for (const std::string_view catalogue : kCatalogues) {
    // LANGUAGE, which glibc heeds in C.UTF-8 and not in C.
    const std::string domain = "plurals-" + std::string(catalogue);
    ASSERT_NE(bindtextdomain(domain.c_str(), dir.c_str()), nullptr);
    ASSERT_EQ(setenv("LANGUAGE", std::string(catalogue).c_str(), 1), 0);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    for (std::uint64_t n = 0; n <= 1000; ++n) {
      ASSERT_EQ(std::string(dngettext(domain.c_str(), "one", "many", static_cast<unsigned long>(n))),
                std::to_string(pluralFormOf(catalogue, n)))
          << catalogue << " " << n;
    }
  }
  unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C");
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace langswap
