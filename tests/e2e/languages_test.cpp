// langswap-set in the player's language: real runs under a French and a
// Korean locale, made for the test with localedef (glibc, and Wine, which
// takes the Windows build's language from it), their exact words, status
// and the files' bytes; and English where the locale is C.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

// The locales of the test, fr_FR.UTF-8 and ko_KR.UTF-8, made into `folder`
// (for LOCPATH); why not, where they cannot be made.
std::optional<std::string> makeLocales(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {"fr_FR", "ko_KR"}) {
    const std::string command = std::string("localedef -i ") + name + " -f UTF-8 '" + (folder / name).string() +
                                ".UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "localedef cannot make the French and Korean locales (install locales)";
  }
  return std::nullopt;
}

// The environment of a player whose session's language is `lang`: LANG
// alone, as a desktop sets it.
Options inLanguage(const fs::path& locales, const std::string& lang) {
  Options options = setTool();
  options.environment.emplace_back("LC_ALL", "");
  options.environment.emplace_back("LANG", lang);
  options.environment.emplace_back("LOCPATH", locales.string());
  return options;
}

class Languages : public Langswap {
 protected:
  void SetUp() override {
    Langswap::SetUp();
    if (const std::optional<std::string> why = makeLocales(dir_ / "locales")) GTEST_SKIP() << *why;
    game_ = dir_ / "game";
    fs::create_directories(game_);
    for (const char* name : {"menu.dat", "items.dat"}) writeBytes(game_ / name, original_);
    writeBytes(game_ / "notes.txt", Bytes(40, 'n'));
  }

  std::vector<std::string> files(const std::string& goal) const {
    return {goal, "--", (game_ / "menu.dat").string(), (game_ / "items.dat").string(),
            (game_ / "notes.txt").string()};
  }

  fs::path game_;
};

// Set to French in French, then to Korean with one file held by another
// program, then looked at, in Korean: each summary, line and status, and
// the bytes; the file that is no game text file is left out, said apart,
// and fails nothing.
TEST_F(Languages, ThePlayersReadTheirReportInFrenchAndKorean) {
  const fs::path locales = dir_ / "locales";
  expectRun(runTool(files("fr"), inLanguage(locales, "fr_FR.UTF-8")),
            lines({"Les deux fichiers sont maintenant en fran\xc3\xa7" "ais. 1 laiss\xc3\xa9 de c\xc3\xb4t\xc3\xa9 : pas un "
                   "fichier texte de jeu.",
                   "2 fichiers ont \xc3\xa9t\xc3\xa9 vus pour la premi\xc3\xa8re fois : les langues dans lesquelles ils "
                   "\xc3\xa9taient alors sont gard\xc3\xa9" "es comme leurs originaux.",
                   "menu.dat : maintenant en fran\xc3\xa7" "ais.", "items.dat : maintenant en fran\xc3\xa7" "ais.",
                   "notes.txt : pas un fichier texte de jeu : il n'a pas dix blocs de langue."}),
            0);
  EXPECT_EQ(readBytes(game_ / "menu.dat"), swappedFor(2));
  EXPECT_EQ(readBytes(game_ / "items.dat"), swappedFor(2));
  EXPECT_EQ(readBytes(game_ / "notes.txt"), Bytes(40, 'n'));

  // A file that another program has open (this test, as the game would) is
  // read and not changed, and its line says which language it is still in.
  std::optional<int> held;
  if (!windows()) {
    held = open((game_ / "items.dat").c_str(), O_RDONLY);
    ASSERT_GE(*held, 0);
  }
  const Result korean = runTool(files("ko"), inLanguage(locales, "ko_KR.UTF-8"));
  if (held) {
    close(*held);
    expectRun(korean,
              lines({"\xed\x8c\x8c\xec\x9d\xbc 2\xea\xb0\x9c \xec\xa4\x91 1\xea\xb0\x9c\xea\xb0\x80 \xec\x9d\xb4\xec\xa0\x9c "
                     "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xec\x83\x81\xed\x83\x9c\xec\x9e\x85\xeb\x8b\x88\xeb\x8b\xa4. "
                     "1\xea\xb0\x9c\xeb\x8a\x94 \xec\x95\x84\xeb\x8b\x99\xeb\x8b\x88\xeb\x8b\xa4. 1\xea\xb0\x9c "
                     "\xec\xa0\x9c\xec\x99\xb8\xeb\x90\xa8: \xea\xb2\x8c\xec\x9e\x84 \xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8 "
                     "\xed\x8c\x8c\xec\x9d\xbc\xec\x9d\xb4 \xec\x95\x84\xeb\x8b\x99\xeb\x8b\x88\xeb\x8b\xa4.",
                     "menu.dat: \xec\x9d\xb4\xec\xa0\x9c \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 "
                     "\xec\x83\x81\xed\x83\x9c\xec\x9e\x85\xeb\x8b\x88\xeb\x8b\xa4.",
                     "items.dat: \xec\x95\x84\xec\xa7\x81 \xed\x94\x84\xeb\x9e\x91\xec\x8a\xa4\xec\x96\xb4 "
                     "\xec\x83\x81\xed\x83\x9c\xec\x9e\x85\xeb\x8b\x88\xeb\x8b\xa4: \xea\xb2\x8c\xec\x9e\x84\xec\x9d\xb4 "
                     "\xec\x9d\xb4 \xed\x8c\x8c\xec\x9d\xbc\xec\x9d\x84 \xec\x97\xb4\xea\xb3\xa0 "
                     "\xec\x9e\x88\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4: \xea\xb2\x8c\xec\x9e\x84\xec\x9d\x84 "
                     "\xeb\x8b\xab\xea\xb3\xa0 \xeb\x8b\xa4\xec\x8b\x9c \xec\x8b\x9c\xeb\x8f\x84\xed\x95\x98\xec\x84\xb8\xec\x9a\x94.",
                     "notes.txt: \xea\xb2\x8c\xec\x9e\x84 \xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8 \xed\x8c\x8c\xec\x9d\xbc\xec\x9d\xb4 "
                     "\xec\x95\x84\xeb\x8b\x99\xeb\x8b\x88\xeb\x8b\xa4: \xec\x96\xb8\xec\x96\xb4 \xeb\xb8\x94\xeb\xa1\x9d "
                     "\xec\x97\xb4 \xea\xb0\x9c\xea\xb0\x80 \xec\x97\x86\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4."}),
              1);
    EXPECT_EQ(readBytes(game_ / "items.dat"), swappedFor(2));
  } else {
    EXPECT_EQ(korean.status, 0) << korean.out;
    EXPECT_EQ(readBytes(game_ / "items.dat"), swappedFor(8));
  }
  EXPECT_EQ(readBytes(game_ / "menu.dat"), swappedFor(8));
  EXPECT_EQ(readBytes(game_ / "notes.txt"), Bytes(40, 'n'));
}

// What a player looks at in Korean: the states and the language names in
// Korean, the summary's count of each.
TEST_F(Languages, TheStatusNamesEachStateInThePlayersLanguage) {
  const fs::path locales = dir_ / "locales";
  ASSERT_EQ(runTool({"ko", "--", (game_ / "menu.dat").string()}, inLanguage(locales, "C")).status, 0);
  // "파일 2개: 한국어 1개, 원본 1개. 1개 제외됨: 게임 텍스트 파일이 아닙니다."
  expectRun(runTool(files("status"), inLanguage(locales, "ko_KR.UTF-8")),
            lines({"\xed\x8c\x8c\xec\x9d\xbc 2\xea\xb0\x9c: \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 1\xea\xb0\x9c, "
                   "\xec\x9b\x90\xeb\xb3\xb8 1\xea\xb0\x9c. 1\xea\xb0\x9c \xec\xa0\x9c\xec\x99\xb8\xeb\x90\xa8: "
                   "\xea\xb2\x8c\xec\x9e\x84 \xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8 \xed\x8c\x8c\xec\x9d\xbc\xec\x9d\xb4 "
                   "\xec\x95\x84\xeb\x8b\x99\xeb\x8b\x88\xeb\x8b\xa4.",
                   // "파일 1개를 처음 보았습니다: 그때의 언어를 원본으로 보관합니다."
                   "\xed\x8c\x8c\xec\x9d\xbc 1\xea\xb0\x9c\xeb\xa5\xbc \xec\xb2\x98\xec\x9d\x8c \xeb\xb3\xb4\xec\x95\x98\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4: \xea\xb7\xb8\xeb\x95\x8c\xec\x9d\x98 \xec\x96\xb8\xec\x96\xb4\xeb\xa5\xbc \xec\x9b\x90\xeb\xb3\xb8\xec\x9c\xbc\xeb\xa1\x9c \xeb\xb3\xb4\xea\xb4\x80\xed\x95\xa9\xeb\x8b\x88\xeb\x8b\xa4.",
                   "menu.dat: \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4.", "items.dat: \xec\x9b\x90\xeb\xb3\xb8.",
                   "notes.txt: \xea\xb2\x8c\xec\x9e\x84 \xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8 \xed\x8c\x8c\xec\x9d\xbc\xec\x9d\xb4 "
                   "\xec\x95\x84\xeb\x8b\x99\xeb\x8b\x88\xeb\x8b\xa4: \xec\x96\xb8\xec\x96\xb4 \xeb\xb8\x94\xeb\xa1\x9d "
                   "\xec\x97\xb4 \xea\xb0\x9c\xea\xb0\x80 \xec\x97\x86\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4."}),
            0);
}

// LC_ALL=C (or LC_MESSAGES=C) is English, whatever LANG and LANGUAGE say;
// and so is a language without a catalogue.
TEST_F(Languages, TheCLocaleAndOtherLanguagesAreEnglish) {
  const fs::path locales = dir_ / "locales";
  const std::string english = line("1 file: original.");
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> environment;
  };
  const std::vector<Case> cases = {
      {"LC_ALL=C", {{"LC_ALL", "C"}, {"LANG", "fr_FR.UTF-8"}}},
      {"LC_ALL=C, LANGUAGE=fr", {{"LC_ALL", "C"}, {"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr"}}},
      {"LC_MESSAGES=C", {{"LC_ALL", ""}, {"LC_MESSAGES", "C"}, {"LANG", "ko_KR.UTF-8"}}},
      {"LANG=C.UTF-8", {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}},
      {"a language without its catalogue", {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options = setTool();
    options.environment = c.environment;
    options.environment.emplace_back("LOCPATH", locales.string());
    const Result run = runTool({"status", "--", (game_ / "menu.dat").string()}, options);
    EXPECT_TRUE(run.out.starts_with(english)) << run.out;
    EXPECT_EQ(run.status, 0);
  }
}

// Its help, and what it says of a command line it cannot use, in French.
TEST_F(Languages, TheHelpIsInThePlayersLanguage) {
  const Options french = inLanguage(dir_ / "locales", "fr_FR.UTF-8");
  const Result help = runTool({"--help"}, french);
  EXPECT_TRUE(help.out.starts_with(line("Usage : langswap-set <tag|original|status|again> [--ext EXT]... [--] FILE...")))
      << help.out;
  EXPECT_TRUE(help.out.ends_with(lines({"le nom finit par EXT (.dat), ou sans EXT, ceux qui ont les dix blocs de langue.",
                                        windows() ? "Voir README.txt." : "Voir man langswap-set."})))
      << help.out;
  EXPECT_EQ(help.status, 0);
  const Result unknown = runTool({"xx", "--", (game_ / "menu.dat").string()}, french);
  EXPECT_TRUE(unknown.out.starts_with(line("\xc2\xab xx \xc2\xbb n'est ni une des \xc3\xa9tiquettes, ni original, ni status, "
                                           "ni again.")))
      << unknown.out;
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(readBytes(game_ / "menu.dat"), original_);
}

}  // namespace
}  // namespace langswap::test
