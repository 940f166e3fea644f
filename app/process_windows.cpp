#include "app/process.hpp"

namespace langswap {

// A Windows program started without standard handles writes its line
// nowhere: its C runtime keeps descriptors 0 to 2 apart from the files it
// opens.
void openStandardStreams() {}

void ignoreOutputSignals() {}  // Windows has neither signal

}  // namespace langswap
