// Every way a run ends: the one line it prints on standard output and its
// exit status. Each failure has a status of its own.
#pragma once

#include <cstdio>

#include "app/arguments.hpp"

namespace langswap {

struct Outcome {
  int status;
  const char* line;
};

inline constexpr Outcome kDone{0, "Done!"};
inline constexpr Outcome kTooFewArguments{-1, "Error: Too few arguments!"};
// -2, the unknown language tag, echoes the tag: see reportInvalidTag.
inline constexpr int kInvalidTagStatus = -2;
inline constexpr Outcome kUnableToOpen{-3, "Error: Unable to open the file!"};
inline constexpr Outcome kOutOfMemory{-4, "Something went wrong!"};
inline constexpr Outcome kUnableToRead{-5, "Error: Unable to read the file!"};
inline constexpr Outcome kNoChain{
    -6, "Error: The file does not hold ten language blocks!"};
// The file is as it was: nothing was written, or what was written is undone.
inline constexpr Outcome kUnableToWrite{-7, "Error: Unable to write the file!"};
inline constexpr Outcome kInUse{-8, "Error: The file is in use by another program!"};
// A write failed and so did the undo: the file may be partly changed.
inline constexpr Outcome kUnableToRestore{
    -9, "Error: Unable to write the file, nor to restore it!"};

// Prints `line` and a line break on standard output. Where nobody makes room
// for it within a few seconds, the line is lost.
void printLine(const char* line);

// Prints the outcome's line and returns its status.
inline int report(const Outcome& outcome) {
  printLine(outcome.line);
  return outcome.status;
}

// Prints the line for an unknown language tag, the tag as typed, and returns
// its status. The tag is an argument of a fixed format, never a format.
int reportInvalidTag(const ArgChar* tag);

}  // namespace langswap
