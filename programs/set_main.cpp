// langswap-set <tag|original|status|again> [--ext EXTENSION]... [--] FILE...
// Brings each file to the language that the tag names, or back to its
// original, or says which language each is in (players/batch.hpp); a folder
// stands for the game in it, whose text files may lie in any folder below it
// (players/game.hpp), and remembers what it was set to, which "again" sets
// it to once more. Prints a summary first, then a line a file. Exit status 0
// only when every file ends in the state asked for (for status: when every
// file could be read); 1 when some does not; 2 for a command line it cannot
// use.
#include <string>
#include <vector>

#if defined(LANGSWAP_TEST_PAUSES)
#include <csignal>
#endif

#include "app/started.hpp"
#include "engine/folder.hpp"
#include "engine/path.hpp"
#include "players/batch.hpp"
#include "players/game.hpp"
#include "players/output.hpp"
#include "players/translation.hpp"
#include "players/words.hpp"

namespace {

using namespace langswap;

// What it is and how to use it, in the player's language.
std::string usage() {
#if defined(_WIN32)
  const std::string more = tr("See README.txt.");
#else
  const std::string more = tr("See man langswap-set.");
#endif
  // TRANSLATORS: langswap-set's help. The words between < and >, the tags,
  // "original", "status", "again", "--ext", "--help" and "--version" are
  // typed as they stand: keep them. Lines of fewer than 80 characters.
  // {more} is where to read more ("See man langswap-set.").
  return fill(tr("Usage: langswap-set <tag|original|status|again> [--ext EXT]... [--] FILE...\n"
                 "       langswap-set --help | --version\n"
                 "Sets each file to the language of the tag (en-US fr it de es pt-BR es-419 ko\n"
                 "zh-Hant), or back to its original, or shows which language each is in; again\n"
                 "sets each game to what it was last set to, as after a game update. A folder\n"
                 "stands for the game in it: its text files in it and in every folder below it,\n"
                 "those whose names end in EXT (.dat), or, with none, those that hold the ten\n"
                 "language blocks. {more}\n"),
              {{"more", more}});
}

#if defined(_WIN32)
// Started as Explorer starts it (double-clicked, or given the files dropped
// on it), after its report: what it is for, and what a player wants
// instead; then it waits for a key, so that its window stays until it has
// been read. Lines of fewer than 80 characters, which no console breaks.
std::string startedAloneWords() {
  // TRANSLATORS: what langswap-set.exe says when it was double-clicked.
  // Program names between quotes are those of the files: keep them. Lines
  // of fewer than 80 characters.
  return tr("\n"
            "langswap-set.exe is for the command line and for scripts: see README.txt.\n"
            "To set a game's files to a language, or back to their original, double-click\n"
            "\"Start langswap.exe\", or drop the files on one of the programs named\n"
            "\"langswap - ... - drop files here\" in this folder.\n"
            "\n"
            "Press any key to close this window.\n");
}
#endif

int run(int argc, langswap::PathChar* argv[]) {
  using namespace langswap;
  // Asked for alone, what it is: status 0.
  if (argc == 2 && utf8Of(argv[1]) == "--help") {
    printText(usage());
    return 0;
  }
  if (argc == 2 && utf8Of(argv[1]) == "--version") {
    printText("langswap-set " LANGSWAP_VERSION "\n");
    return 0;
  }
  if (argc < 3) {
    printText(usage());
    return 2;
  }
  const bool again = utf8Of(argv[1]) == "again";
  const std::optional<Goal> goal = goalOf(utf8Of(argv[1]));
  if (!goal && !again) {
    // Appended, not added to a literal: GCC 12's -Wrestrict takes a literal
    // put before a string for an overlapping copy (its bug 105329).
    // TRANSLATORS: {word} is what was typed in place of a tag.
    printText(fill(tr("\"{word}\" is none of the tags, nor original, status or again."),
                   {{"word", utf8Of(argv[1])}}) +
              "\n");
    printText(usage());
    return 2;
  }
  // Every extension applies to every folder, wherever it stands.
  std::vector<Path> extensions;
  std::vector<Path> given;
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    const std::string word = utf8Of(argv[i]);
    if (options && word == "--") {
      options = false;
    } else if (options && word == "--ext" && i + 1 < argc) {
      if (const Path extension = extensionOf(argv[++i]); !extension.empty()) extensions.push_back(extension);
    } else if (options && word.starts_with("--")) {
      // TRANSLATORS: {word} is what was typed, which starts with "--".
      printText(fill(tr("\"{word}\" is no option of langswap-set."), {{"word", word}}) + "\n");
      printText(usage());
      return 2;
    } else {
      given.emplace_back(argv[i]);
    }
  }
  Hooks hooks;
#if defined(LANGSWAP_TEST_PAUSES)
  // A copy for the tests, never langswap-set itself: it stops (SIGSTOP)
  // between its look at the files and each file's switches, for the test
  // that started it to change a file there, and then continue it.
  hooks.stop = [] {
    std::raise(SIGSTOP);
    return false;
  };
#endif
  const GamesReport report =
      // TRANSLATORS: how a game's files are put back in what it was last
      // set to; "langswap-set again" is typed as it stands.
      runGames(given, again ? std::nullopt : goal, extensions, tr("langswap-set again puts them back"), hooks);
  printText(report.text);
  return report.reached ? 0 : 1;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t* argv[]) {
  langswap::startTranslation();
  const int status = run(argc, argv);
  if (langswap::startedAlone()) {
    langswap::printText(startedAloneWords());
    langswap::waitForKey();
  }
  return status;
}
#else
int main(int argc, char* argv[]) {
  langswap::startTranslation();
  return run(argc, argv);
}
#endif
