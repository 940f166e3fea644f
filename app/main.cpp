// langswap <tag> <file>: swaps the flag of language block 0 with the flag of
// the named language's block, in place, and reports by one line on standard
// output and the exit status (app/outcomes.hpp).
#include <string_view>

#include "app/outcomes.hpp"
#include "app/process.hpp"
#include "app/started.hpp"
#include "engine/engine.hpp"
#include "engine/languages.hpp"
#include "engine/path.hpp"

#if defined(LANGSWAP_TEST_PAUSES)
#include <csignal>
#endif

namespace {

#if defined(_WIN32)
// Started as Explorer starts it (double-clicked, or given a file dropped on
// it), after its line: what it is for, and what a player wants instead; then
// it waits for a key, so that its window stays until it has been read.
// Lines of fewer than 80 characters, which no console breaks.
constexpr const char* kStartedAlone[] = {
    "",
    "langswap.exe is for scripts and the command line: \"langswap <tag> <file>\"",
    "swaps the language of one file, and the same command again swaps it back.",
    "To set a game's files to a language, or back to their original, double-click",
    "\"Start langswap.exe\", or drop the files on one of the programs named",
    "\"langswap - ... - drop files here\" in this folder. See README.txt.",
    "",
    "Press any key to close this window.",
};
#endif

int run(int argc, langswap::PathChar* argv[]) {
  using namespace langswap;
  openStandardStreams();
  ignoreOutputSignals();

  // Checked in this order; the first that fails ends the run. Arguments after
  // the path are ignored.
  if (argc <= 2) return report(kTooFewArguments);
  const int language = findLanguage(std::basic_string_view<PathChar>(argv[1]));
  if (language == 0) return reportInvalidTag(argv[1]);
  Options options;
#if defined(LANGSWAP_TEST_PAUSES)
  // A copy of the tool for the tests, never the tool itself: it stops
  // (SIGSTOP) before its scan and after it, for the test that started it to
  // change the file or measure the run there, and then continue it.
  options.atStep = [](Step) { std::raise(SIGSTOP); };
#endif
  return report(switchLanguage(argv[2], language, options));
}

}  // namespace

#if defined(_WIN32)
// Wide arguments: the path as typed, whatever the process's code page.
int wmain(int argc, wchar_t* argv[]) {
  const int status = run(argc, argv);
  if (langswap::startedAlone()) {
    for (const char* line : kStartedAlone) langswap::printLine(line);
    langswap::waitForKey();
  }
  return status;
}
#else
int main(int argc, char* argv[]) { return run(argc, argv); }
#endif
