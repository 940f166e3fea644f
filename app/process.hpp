// The console tool's process, before its run: its standard streams and the
// signals that a write to them may raise. One implementation per platform:
// process_linux.cpp and process_windows.cpp.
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

}  // namespace langswap
