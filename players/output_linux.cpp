#include <cstdio>

#include "players/output.hpp"

namespace langswap {

// What cannot be written is lost; the exit status still tells what became of
// the files.
void printText(std::string_view text) {
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout));
  static_cast<void>(std::fflush(stdout));
}

std::string utf8Of(const char* argument) { return argument; }

}  // namespace langswap
