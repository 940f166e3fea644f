// A drop target of the Windows zip: a console program that Explorer starts
// with the full paths of the files and folders dropped on its icon (or sent
// to it from Send To) as its arguments, whole, with no shell between that
// could read a sign in a name. Built once per goal, which LANGSWAP_DROP_GOAL
// fixes: a language tag (each file is set to it), "original" (each file is
// brought back to its original) or "status" (each file's language is shown).
// A folder stands for the game in it: its text files in it and in every
// folder below it (players/game.hpp). It prints the summary, then a line a file, in the words
// that every front end shows (players/words.hpp), and waits for a key, so
// that the window Explorer opened for it stays until the player has read it.
// Exit status: 0 when every file ends in the state asked for (for status:
// when every file could be read), 1 when some does not, 2 when no file was
// dropped.
#include <windows.h>

#include <cwchar>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/started.hpp"
#include "engine/folder.hpp"
#include "engine/paths.hpp"
#include "players/batch.hpp"
#include "players/game.hpp"
#include "players/languages.hpp"
#include "players/output.hpp"
#include "players/translation.hpp"
#include "players/words.hpp"

// The build sets the goal, and the names of the programs that bring files
// back to their original and that show their languages.
#if !defined(LANGSWAP_DROP_GOAL) || !defined(LANGSWAP_ORIGINAL_DROP) || !defined(LANGSWAP_STATUS_DROP)
#error "LANGSWAP_DROP_GOAL, LANGSWAP_ORIGINAL_DROP and LANGSWAP_STATUS_DROP are set by the build"
#endif

namespace {

using namespace langswap;

// The longest command line that Windows gives a program: 32767 characters
// with its terminating null. Windows' own Explorer does not start a program
// whose drop needs more (CreateProcess fails with "The filename or extension
// is too long"); a line this long is one that another launcher, or Wine, cut
// there, and its last argument may be a piece of a name.
constexpr std::size_t kLongestLine = 32766;

std::string closeWords() { return tr("Press any key to close this window.") + "\n"; }

// Double-clicked, with nothing dropped on it: what it does, and how to give
// it files. Lines of fewer than 80 characters, which no console breaks.
std::string usageOf(Goal goal) {
  std::string usage;
  switch (goal.kind) {
    case Goal::kLanguage:
      // TRANSLATORS: a drop program's help; {language} is the language it
      // sets files to ("French"), as a sentence names it. Lines of fewer
      // than 80 characters.
      usage = fill(tr("Sets the game's text files to {language}.\nFiles that are {language} already stay so.\n"),
                   {{"language", tr(languageNamesOf(goal.language).english.data())}});
      break;
    case Goal::kOriginal:
      usage = tr("Brings the game's text files back to their original language.\n");
      break;
    case Goal::kStatus:
      usage = tr("Shows which language each of the game's text files is in, and changes nothing.\n");
      break;
  }
  // TRANSLATORS: a drop program's help; {original} is the name of the
  // program that brings files back to their original, as its file is named:
  // keep it. Lines of fewer than 80 characters.
  return usage + "\n" +
         fill(tr("Drop the game's folder, or its text files, on this\n"
                 "program's icon in Explorer, or send them to it from Send To. A folder\n"
                 "stands for the game's text files in it and in every folder below it.\n"
                 "To bring files back to their original language, drop them on\n"
                 "\"{original}\".\n"
                 "See README.txt.\n"),
              {{"original", LANGSWAP_ORIGINAL_DROP}}) +
         "\n";
}

// A dropped folder's name, or for a drive its path (D:\ and the like).
std::string folderName(const Path& folder) {
  const std::string name = nameOf(folder);
  return name.empty() ? utf8Of(folder.c_str()) : name;
}

int run(int argc, wchar_t* argv[]) {
  const std::optional<Goal> goal = goalOf(LANGSWAP_DROP_GOAL);
  if (!goal) {
    printText(fill(tr("This program was built for \"{goal}\", which is no language: nothing was changed."),
                   {{"goal", LANGSWAP_DROP_GOAL}}) +
              "\n");
    return 2;
  }
  std::vector<Path> dropped(argv + 1, argv + argc);
  if (dropped.empty()) {
    printText(usageOf(*goal) + closeWords());
    waitForKey();
    return 2;
  }
  // A piece of a name must not be taken for a file: the last argument of a
  // line cut short is left out.
  const bool cut = std::wcslen(GetCommandLineW()) >= kLongestLine;
  if (cut) dropped.pop_back();

  const Given given = filesGiven(dropped, {});
  std::vector<Path> emptyFolders;
  for (const GameFiles& game : given.games) {
    if (game.files.empty()) emptyFolders.push_back(game.top);
  }
  // A file dropped with its folder, or twice, is set once and has one line
  // (the batch's).
  BatchResult result = runBatch(given.paths, *goal);
  nameInGames(result, given);
  std::string report = summaryOf(result, *goal) + "\n";
  if (cut) {
    // TRANSLATORS: {file} is the name of the last file that reached
    // langswap whole.
    report += dropped.empty()
                  ? tr("This drop was longer than Windows passes to a program (32767 characters):\n"
                       "no file of it reached langswap whole, and none was changed.\n"
                       "Drop them again, fewer at a time, or drop their folder.\n")
                  : fill(tr("This drop was longer than Windows passes to a program (32767 characters):\n"
                            "the files after {file} did not reach langswap and were not changed.\n"
                            "Drop them again, fewer at a time, or drop their folder.\n"),
                         {{"file", nameOf(dropped.back())}});
  }
  report += gamesNoticesOf(given) + noticesOf(result);
  if (goal->kind != Goal::kStatus) report += rememberSet(given, result, *goal, {});
  // A file that is no game text file is left out, but there must be one
  // that is.
  bool all = !result.stopped && !cut && emptyFolders.empty();
  bool any = false;
  for (const FileResult& file : result.files) {
    report += lineOf(file, *goal) + "\n";
    all = all && (reached(file, *goal) || leftOut(file));
    any = any || !leftOut(file);
  }
  all = all && any;
  for (const Path& folder : emptyFolders) {
    // TRANSLATORS: {folder} is the name of a folder dropped.
    report += fill(tr("{folder}: a folder with no game text file in it: nothing was changed."),
                   {{"folder", folderName(folder)}}) +
              "\n";
  }
  report += "\n";
  if (goal->kind == Goal::kLanguage) {
    // TRANSLATORS: {original} is the name of the program that brings files
    // back to their original, as its file is named: keep it.
    report += fill(tr("To bring these files back, drop them on\n\"{original}\".\n"),
                   {{"original", LANGSWAP_ORIGINAL_DROP}});
  }
  printText(report + closeWords());
  waitForKey();
  return all ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  startTranslation();
  // A name that the C++ library cannot put in UTF-8 (half of a UTF-16 pair,
  // which Windows allows), or no memory: said in words, not a crash that
  // takes the window with it. Some files may have been set by then.
  try {
    return run(argc, argv);
  } catch (const std::exception&) {
    // TRANSLATORS: {status} is the name of the program that shows which
    // language each file is in, as its file is named: keep it.
    printText(fill(tr("Something went wrong, and langswap cannot show what it did: a name it cannot read "
                      "or show, or the computer is out of memory. To see which language each file is in "
                      "now, drop them on \"{status}\"."),
                   {{"status", LANGSWAP_STATUS_DROP}}) +
              "\n" + closeWords());
    waitForKey();
    return 1;
  }
}
