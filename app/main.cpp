// langswap <tag> <file>: swaps the flag of language block 0 with the flag of
// the named language's block, in place, and reports by one line on standard
// output and the exit status (app/outcomes.hpp).
#include <cstdint>
#include <optional>
#include <utility>

#include "app/file.hpp"
#include "app/image.hpp"
#include "app/languages.hpp"
#include "app/outcomes.hpp"
#include "app/signals.hpp"
#include "patch/flags.hpp"

int main(int argc, char* argv[]) {
  using namespace langswap;
  ignoreOutputSignals();

  // Checked in this order; the first that fails ends the run. Arguments after
  // the path are ignored.
  if (argc <= 2) return report(kTooFewArguments);
  const int language = findLanguage(argv[1]);
  if (language == 0) return reportInvalidTag(argv[1]);

  File file = openFile(argv[2]);
  if (!file) return report(kUnableToOpen);
  // A second run on the same file waits here, and then works on our result.
  lockFile(file.get());
  const std::optional<std::uint32_t> length = measureFile(file.get());
  if (!length) return report(kUnableToRead);
  LoadedImage loaded = loadImage(file.get(), *length);
  if (loaded.failure == LoadFailure::kOutOfMemory) return report(kOutOfMemory);
  if (loaded.failure == LoadFailure::kShortRead) return report(kUnableToRead);
  Image image = std::move(loaded.image);
  if (!swapFlags(image.get(), *length, language)) return report(kNoChain);
  if (!reserveFile(file.get(), *length)) return report(kUnableToWrite);

  // Nothing has been written up to here, so every failure above left the file
  // as it was. From here on the run is not interrupted, and "Done!" only once
  // the write, the sync and the close all succeeded: a tool that says it
  // succeeded must have.
  holdInterrupts();
  if (!writeFile(file.get(), image.get(), *length)) return report(kUnableToWrite);
  image.reset();
  if (!closeFile(std::move(file))) return report(kUnableToWrite);
  return report(kDone);
}
