// langswap-launch <tag|original|again> GAME -- COMMAND [ARG]...
// A game launcher's option (`langswap-launch again ~/Games/MyGame --
// %command%`): sets the game in GAME to the language of the tag, or back to
// its original, or to what it was last set to, and then starts COMMAND with
// its arguments exactly as given, whatever happened, so that the game always
// starts; only the first "--" after GAME ends langswap's part, as the
// launcher's command may hold its own. A set that did not reach every file
// is written to the log (launchLogPath) and said in a notification, and
// nothing waits for a key. Its exit status is the game's; 127 where the
// game could not be started, 2 where the command line names no command.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "players/batch.hpp"
#include "players/game.hpp"
#include "players/output.hpp"
#include "players/translation.hpp"
#include "players/words.hpp"
#include "programs/launch.hpp"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

using namespace langswap;

std::string usage() {
  // TRANSLATORS: langswap-launch's help. The words between < and >, the
  // tags, "original", "again", "--" and "%command%" are typed as they
  // stand: keep them.
  return tr("Usage: langswap-launch <tag|original|again> GAME -- COMMAND [ARG]...\n"
            "Sets the game in the folder GAME to the language of the tag (en-US fr it de es pt-BR\n"
            "es-419 ko zh-Hant), or back to its original, or again to what it was last set to, and\n"
            "then starts COMMAND with its arguments, whatever happened. As a game's launch option:\n"
            "  langswap-launch again GAME -- %command%\n");
}

// What the log and the notification say of a set that did not reach every
// file, or could not be made at all.
void tellPlayer(const std::string& what, const std::string& report) {
  const Path log = launchLogPath();
  std::string entry = "langswap-launch " + what + "\n" + report;
  if (!entry.ends_with('\n')) entry += '\n';
  const bool logged = !log.empty() && appendToLog(log, entry + "\n");
  const std::string first = report.substr(0, report.find('\n'));
  // TRANSLATORS: a notification's text: {line} is the first line of the
  // report ("1 of 2 files is French now; 1 is not."), {log} the path of the
  // log that holds the rest.
  notifyPlayer(tr("langswap could not set every file"),
               logged ? fill(tr("{line} See {log}."), {{"line", first}, {"log", pathShown(log)}}) : first);
}

int run(const std::vector<Path>& args) {
  // The command: everything after the first "--" that follows GAME.
  std::size_t separator = 2;
  while (separator < args.size() && args[separator] != Path{'-', '-'}) ++separator;
  if (args.size() < 3 || separator + 1 >= args.size()) {
    if (args.size() == 2 && (utf8Of(args[1].c_str()) == "--help")) {
      printText(usage());
      return 0;
    }
    if (args.size() == 2 && (utf8Of(args[1].c_str()) == "--version")) {
      printText("langswap-launch " LANGSWAP_VERSION "\n");
      return 0;
    }
    printText(usage());
    return 2;
  }
  const std::vector<Path> command(args.begin() + static_cast<std::ptrdiff_t>(separator) + 1, args.end());
  const std::string word = utf8Of(args[1].c_str());
  const std::string what = word + " " + pathShown(args[2]) + (separator > 3 ? " ..." : "");
  try {
    const std::optional<Goal> goal = goalOf(word);
    if (separator != 3) {
      tellPlayer(what, tr("Only one game's folder may stand before \"--\": nothing was set."));
    } else if ((!goal && word != "again") || (goal && goal->kind == Goal::kStatus)) {
      // TRANSLATORS: {word} is what was given in place of a tag.
      tellPlayer(what, fill(tr("\"{word}\" is none of the tags, nor original or again: nothing was set."),
                            {{"word", word}}));
    } else {
      // TRANSLATORS: how a game's files are put back in what it was last
      // set to; "langswap-launch again" is typed as it stands.
      const GamesReport report = runGames({args[2]}, goal, {}, tr("langswap-launch again puts them back"));
      if (!report.reached) tellPlayer(what, report.text);
    }
  } catch (const std::exception&) {
    tellPlayer(what, tr("Something went wrong (no memory, or a name that cannot be shown): the game may be "
                        "partly set. To see which language each file is in: langswap-set status GAME."));
  }
  const Start start = startGame(command);
  // TRANSLATORS: {why} is the system's reason, in English.
  if (!start.started) tellPlayer(what, fill(tr("The game could not be started: {why}."), {{"why", start.why}}));
  return start.status;
}

}  // namespace

#if defined(_WIN32)
// A program of the windows' subsystem: no console window at the game's start.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  startTranslation();
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return 127;
  const std::vector<Path> args(words, words + count);
  static_cast<void>(LocalFree(words));
  return run(args);
}
#else
int main(int argc, char* argv[]) {
  startTranslation();
  return run(std::vector<Path>(argv, argv + argc));
}
#endif
