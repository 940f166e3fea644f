// Text for a player on standard output, in any script. One implementation
// per platform: output_linux.cpp and output_windows.cpp.
#pragma once

#include <string>
#include <string_view>

#include "engine/path.hpp"

namespace langswap {

// Writes `text`, UTF-8, to standard output: as it is, or to a Windows
// console as UTF-16, which shows every script whatever its code page.
void printText(std::string_view text);

// A command-line argument as UTF-8.
std::string utf8Of(const PathChar* argument);

}  // namespace langswap
