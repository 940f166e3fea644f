// What the system may do to a run from outside, and when it may not. One
// implementation per platform: process_posix.cpp and process_windows.cpp.
#pragma once

namespace langswap {

// Opens the null device on any of standard input, output and error that the
// run was started without, so that the text file cannot become one of them
// and receive the run's line.
void openStandardStreams();

// From here on, a closed standard output or a file-size limit makes a write
// fail, so the run reports it by its status, rather than ending the process:
// the status then always follows what happened to the file.
void ignoreOutputSignals();

// Holds every signal that a process can hold (on Windows the console's
// events) until it ends, so that a run that has begun to write finishes and
// reports as if they had not come. Nothing undoes it.
void holdSignals();

}  // namespace langswap
