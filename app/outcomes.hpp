// Every way a run of the console tool ends: the one line it prints on
// standard output and its exit status. Each failure has a status of its own.
#pragma once

#include "engine/engine.hpp"
#include "engine/path.hpp"

namespace langswap {

struct Message {
  int status;
  const char* line;
};

// Fewer than two arguments after the program's name.
inline constexpr Message kTooFewArguments{-1, "Error: Too few arguments!"};
// The unknown language tag, whose line echoes the tag: see reportInvalidTag.
inline constexpr int kInvalidTagStatus = -2;

// What the engine's outcome says, and its status. kForeignJournal's line
// names the user: see report.
constexpr Message messageOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone:
      return {0, "Done!"};
    case Outcome::kCannotOpen:
    case Outcome::kCannotLock:
      return {-3, "Error: Unable to open the file!"};
    case Outcome::kOutOfMemory:
      return {-4, "Something went wrong!"};
    case Outcome::kCannotRead:
      return {-5, "Error: Unable to read the file!"};
    case Outcome::kNoChain:
      return {-6, "Error: The file does not hold ten language blocks!"};
    case Outcome::kCannotWrite:
    case Outcome::kTooManyOpen:
      return {-7, "Error: Unable to write the file!"};
    case Outcome::kInUse:
      return {-8, "Error: The file is in use by another program!"};
    case Outcome::kCannotRestore:
      return {-9, "Error: Unable to write the file, nor to restore it!"};
    case Outcome::kForeignJournal:
      return {-10, "Error: The file's journal belongs to user \"%s\": run langswap as that user!"};
    case Outcome::kLinkedJournal:
      return {-11, "Error: The file's journal has another name: remove that name, then run again!"};
    case Outcome::kFlagCopies:  // only for runs that a front end asks to refuse: never the console's
    case Outcome::kNotAsRead:
      break;
  }
  return {-5, "Error: Unable to read the file!"};  // not reached
}

// Prints `line` and a line break on standard output. Where nobody makes room
// for it within a few seconds, the line is lost.
void printLine(const char* line);

// Prints the line of `message` and returns its status.
int report(const Message& message);

// Prints the line of the engine's report and returns its status.
int report(const Report& report);

// Prints the line for an unknown language tag, the tag as typed, and returns
// its status. The tag is an argument of a fixed format, never a format.
int reportInvalidTag(const PathChar* tag);

}  // namespace langswap
