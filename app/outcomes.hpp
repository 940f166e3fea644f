// Every way a run ends: the one line it prints on standard output and its
// exit status. Each failure has a status of its own.
#pragma once

#include <cstdio>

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
inline constexpr Outcome kUnableToWrite{-7, "Error: Unable to write the file!"};

// Prints the outcome's line and returns its status.
inline int report(const Outcome& outcome) {
  std::puts(outcome.line);
  return outcome.status;
}

// Prints the line for an unknown language tag, the tag as typed, and returns
// its status. The tag is an argument of a fixed format, never a format.
inline int reportInvalidTag(const char* tag) {
  std::printf("Argument \"%s\" is not valid!\n", tag);
  return kInvalidTagStatus;
}

}  // namespace langswap
