// What the system may do to a run from outside, and when it may not.
#pragma once

namespace langswap {

// From here on, a closed standard output or a file-size limit makes a write
// fail, so the run reports it by its status, rather than ending the process:
// the status then always follows what happened to the file.
void ignoreOutputSignals();

// Holds the signals by which a user or the system ends a run (Ctrl+C, kill,
// a closed terminal; on Windows the console's events) until the process ends,
// so that a run that has begun to write finishes and reports as if they had
// not come. Nothing undoes it.
void holdInterrupts();

}  // namespace langswap
