// langswap <tag> <file>: swaps the flag of language block 0 with the flag of
// the named language's block, in place, and reports by one line on standard
// output and the exit status (app/outcomes.hpp).
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "app/arguments.hpp"
#include "app/commit.hpp"
#include "app/file.hpp"
#include "app/journal_file.hpp"
#include "app/languages.hpp"
#include "app/outcomes.hpp"
#include "app/plan.hpp"
#include "app/process.hpp"
#include "app/scan.hpp"
#include "patch/flags.hpp"

#if defined(LANGSWAP_TEST_PAUSES)
#include <csignal>
// A copy of the tool for the tests, never the tool itself: it stops
// (SIGSTOP) before the scan and after it, for the test that started it to
// change the file or measure the run there, and then continue it.
#define LANGSWAP_PAUSE() std::raise(SIGSTOP)
#else
#define LANGSWAP_PAUSE() static_cast<void>(0)
#endif

namespace {

int run(int argc, langswap::ArgChar* argv[]) {
  using namespace langswap;
  openStandardStreams();
  ignoreOutputSignals();

  // Checked in this order; the first that fails ends the run. Arguments after
  // the path are ignored.
  if (argc <= 2) return report(kTooFewArguments);
  const int language = findLanguage(std::basic_string_view<ArgChar>(argv[1]));
  if (language == 0) return reportInvalidTag(argv[1]);

  File file = openFile(argv[2]);
  if (!file) return report(kUnableToOpen);
  // A second run on the same file waits here, and then works on our result.
  const Locking locking = lockFile(file.get());
  if (locking == Locking::kInUse) return report(kInUse);
  if (locking == Locking::kFailed) return report(kUnableToOpen);
  const int fd = descriptorOf(file.get());
  // A run that died while it wrote the file left a journal: the file is put
  // right before this run looks at it.
  if (const Outcome put = putRight(fd, argv[2]); put.status != 0) return report(put);
  const std::optional<std::uint32_t> length = measureFile(file.get());
  if (!length) return report(kUnableToRead);
  LANGSWAP_PAUSE();
  Scan scan;
  WriteOffsets offsets;
  FlagWrites writes{offsets};
  switch (scanFile(fd, *length, language, scan, writes)) {
    case ScanResult::kBrokenChain:
      return report(kNoChain);
    case ScanResult::kUnreadable:
      return report(kUnableToRead);
    case ScanResult::kNoMemory:
      return report(kOutOfMemory);
    case ScanResult::kScanned:
      break;
  }
  LANGSWAP_PAUSE();
  // A file that another program cut short, or grew, while the scan read it
  // is not the file that the scan saw.
  if (lengthOf(fd) != length) return report(kUnableToRead);

  // Only the spans that the scan changed go back to the file, and what they
  // hold now is kept for an undo.
  const Plan plan = planWrites(writes);
  const SpanBytes bytes = readSpans(fd, plan, writes, scan);
  if (bytes.failure == LoadFailure::kNoMemory) return report(kOutOfMemory);
  if (bytes.failure == LoadFailure::kShortRead) return report(kUnableToRead);

  // Nothing has been written up to here, so every failure above left the file
  // as it was. From here on the run is not interrupted: the room it reserves
  // is given back if it refuses, and it says "Done!" only once the write, the
  // sync and the close all succeeded.
  holdSignals();
  return report(writeBack(std::move(file), plan, bytes, argv[2], *length));
}

}  // namespace

#if defined(_WIN32)
// Wide arguments: the path as typed, whatever the process's code page.
int wmain(int argc, wchar_t* argv[]) { return run(argc, argv); }
#else
int main(int argc, char* argv[]) { return run(argc, argv); }
#endif
