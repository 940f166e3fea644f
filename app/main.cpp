// langswap <tag> <file>: swaps the flag of language block 0 with the flag of
// the named language's block, in place, and reports by one line on standard
// output and the exit status (app/outcomes.hpp).
#include <string_view>

#include "app/outcomes.hpp"
#include "app/process.hpp"
#include "engine/engine.hpp"
#include "engine/languages.hpp"
#include "engine/path.hpp"

#if defined(LANGSWAP_TEST_PAUSES)
#include <csignal>
#endif

namespace {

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
int wmain(int argc, wchar_t* argv[]) { return run(argc, argv); }
#else
int main(int argc, char* argv[]) { return run(argc, argv); }
#endif
