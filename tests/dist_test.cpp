// The files that carry the language tags beside the code: the bash
// completion, the man page, the README (with the languages' names) and the
// Windows drop programs must list exactly the tags of the language table, in
// its order, each with its own block.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/outcomes.hpp"
#include "engine/languages.hpp"
#include "players/languages.hpp"

namespace langswap::test {
namespace {

std::string readSource(const std::string& name) {
  std::ifstream in(std::string(LANGSWAP_SOURCE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> tableTags() {
  return std::vector<std::string>(kLanguageTags.begin(), kLanguageTags.end());
}

// Every (tag, block) pair that `pattern` finds in `text`, sorted by block.
std::vector<std::string> tagsByBlock(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> tags(kLanguageTags.size());
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    const std::size_t block = std::stoul((*it)[2]);
    if (block >= 1 && block <= tags.size()) tags[block - 1] += (*it)[1].str();
  }
  return tags;
}

TEST(TagLists, TheCompletionOffersTheTableTags) {
  const std::string script = readSource("dist/langswap.bash");
  std::smatch words;
  ASSERT_TRUE(std::regex_search(script, words, std::regex("compgen -W '([^']*)'")));
  std::istringstream in(words[1].str());
  const std::vector<std::string> tags{std::istream_iterator<std::string>(in), {}};
  EXPECT_EQ(tags, tableTags());
}

TEST(TagLists, TheManPageListsTheTableTags) {
  const std::string page = std::regex_replace(readSource("dist/langswap.1.in"),
                                              std::regex(R"(\\-)"), "-");
  const std::string table = page.substr(page.find(".SH TAGS"));
  EXPECT_EQ(tagsByBlock(table.substr(0, table.find(".TE")),
                        std::regex(R"(\n([^\t\n]+)\tblock (\d+))")),
            tableTags());
}

TEST(TagLists, TheWindowsDropProgramsHaveTheTableTags) {
  const std::string cmake = readSource("CMakeLists.txt");
  const std::size_t start = cmake.find("set(LANGSWAP_LANGUAGES");
  ASSERT_NE(start, std::string::npos);
  const std::string list = cmake.substr(start, cmake.find(')', start) - start);
  std::vector<std::string> tags;
  const std::regex tag(R"re("([^"=]+)=)re");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), tag); it != std::sregex_iterator(); ++it) {
    tags.push_back((*it)[1]);
  }
  EXPECT_EQ(tags, tableTags());
}

// Each row: the tag, the language as the players' front ends name it, the
// block.
TEST(TagLists, TheReadmeListsTheTableTagsAndTheirLanguages) {
  EXPECT_EQ(tagsByBlock(readSource("README.md"), std::regex(R"(\| `([^`]+` \| [^|]+) \| (\d+) \|)")),
            [&] {
              std::vector<std::string> rows;
              for (const LanguageName& name : kLanguageNames) {
                rows.push_back(std::string(name.tag) + "` | " + std::string(name.english));
              }
              return rows;
            }());
}

// Each reader's table of the console's exit statuses: status, then line.
std::map<int, std::string> statusesIn(const std::string& text, const std::regex& row) {
  std::map<int, std::string> statuses;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
    std::string line = (*it)[2].str();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{R"(\fIname\fR)", "<name>"},
                                   {R"(\fItag\fR)", "<tag>"}}) {
      for (std::size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
    }
    statuses.emplace(std::stoi((*it)[1].str()), line);
  }
  return statuses;
}

// The README, the man page and both players' READMEs list every status the
// console ends with, each with its line as the tool prints it.
TEST(Statuses, EveryReaderHasEveryStatusWithItsLine) {
  std::map<int, std::string> expected = {{kTooFewArguments.status, kTooFewArguments.line},
                                         {kInvalidTagStatus, "Argument \"<tag>\" is not valid!"}};
  for (const Outcome outcome : {Outcome::kDone, Outcome::kCannotOpen, Outcome::kCannotLock, Outcome::kInUse,
                                Outcome::kForeignJournal, Outcome::kLinkedJournal, Outcome::kOutOfMemory,
                                Outcome::kCannotRead, Outcome::kNoChain, Outcome::kCannotWrite,
                                Outcome::kTooManyOpen, Outcome::kCannotRestore}) {
    std::string line = messageOf(outcome).line;
    if (const std::size_t at = line.find("%s"); at != std::string::npos) line.replace(at, 2, "<name>");
    expected.emplace(messageOf(outcome).status, line);
  }
  ASSERT_EQ(expected.size(), 12u);  // 0 and -1 to -11
  const struct {
    const char* file;
    std::regex row;
  } readers[] = {
      {"README.md", std::regex(R"(\| (-?\d+) \| `([^`]+)` \|)")},
      {"dist/langswap.1.in", std::regex(R"(\.B \\?(-?\d+)\n([^\n]+))")},
      {"dist/README.in", std::regex(R"(\n +(-?\d+) +\d+ +([^ (\n][^\n]*?)(?:  \([^\n]*)?(?=\n))")},
      {"dist/README.txt.in", std::regex(R"(\n +(-?\d+) {4}([^ \n][^\n]*)(?=\n))")},
  };
  for (const auto& reader : readers) {
    std::map<int, std::string> found = statusesIn(readSource(reader.file), reader.row);
    EXPECT_EQ(found, expected) << reader.file;
  }
}

// Windows players read README.txt from its top: its first lines after the
// title are the three steps to the window, with the names of what they
// click.
TEST(PlayersReadme, TheWindowsReadmeOpensWithThreeStepsToTheWindow) {
  std::istringstream in(readSource("dist/README.txt.in"));
  std::vector<std::string> lines;
  for (std::string line; lines.size() < 7 && std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "langswap @PROJECT_VERSION@ for Windows");
  EXPECT_TRUE(lines[2].empty());
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(  1\. Unzip: .*"Extract All\.\.\.".*)"))) << lines[3];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(  2\. .*double-click "Start langswap\.exe"\.)"))) << lines[4];
  EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(  3\. Choose the game's folder, then a language, .*"Set language"\.)")))
      << lines[5];
  EXPECT_TRUE(lines[6].empty());
  // The button it names is the window's (both windows take its words from
  // the model, its mnemonic marked as GTK marks it).
  EXPECT_NE(readSource("window/model.cpp").find("tr(\"_Set language\")"), std::string::npos);
}

}  // namespace
}  // namespace langswap::test
