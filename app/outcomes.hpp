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

// The file was written, synced and closed.
inline constexpr Outcome kDone{0, "Done!"};
// Fewer than two arguments after the program's name.
inline constexpr Outcome kTooFewArguments{-1, "Error: Too few arguments!"};
// -2, the unknown language tag, echoes the tag: see reportInvalidTag.
inline constexpr int kInvalidTagStatus = -2;
// The file cannot be opened for update; or, opened, it could be neither
// locked nor found to be on a file system that cannot lock (a lock that fails
// with ENOMEM or EIO, say).
inline constexpr Outcome kUnableToOpen{-3, "Error: Unable to open the file!"};
// No memory for the piece of the file that the scan reads, or for the copy
// of the bytes that the writes replace and of what they write.
inline constexpr Outcome kOutOfMemory{-4, "Something went wrong!"};
// The file's length cannot be taken or is 4 GiB or more; fewer bytes than
// its length can be read; or the bytes that the writes replace cannot be
// read again.
inline constexpr Outcome kUnableToRead{-5, "Error: Unable to read the file!"};
// The chain of ten blocks does not lie within the file.
inline constexpr Outcome kNoChain{
    -6, "Error: The file does not hold ten language blocks!"};
// The file is as it was. Refused before the first write: no second
// descriptor for the undo (too many open), a file-size limit below the last
// span's end, or no room on the disk for a span over a hole (what was
// reserved is given back). Or a write, the sync or the close failed, and every
// span begun was written back and synced.
inline constexpr Outcome kUnableToWrite{-7, "Error: Unable to write the file!"};
// Another program held a lock on the file for all of kLockWait.
inline constexpr Outcome kInUse{-8, "Error: The file is in use by another program!"};
// A write, the sync or the close failed, and so did the undo of some span or
// its sync: the file may be partly changed.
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
