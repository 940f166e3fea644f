// What the system may do to a run from outside once it writes. One
// implementation per platform: signals_linux.cpp and signals_windows.cpp.
#pragma once

#include <cstdint>

#include "engine/engine.hpp"

namespace langswap {

// Holds every signal that a process can hold (on Windows the console's
// events) while it lives, so that a run that has begun to write finishes and
// reports as if they had not come; with Holding::kUntilExit nothing undoes
// it, and the process ends with its own status, which discards them.
class HeldSignals {
 public:
  explicit HeldSignals(Holding holding);
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals();

 private:
  Holding holding_;
  std::uint64_t saved_ = 0;  // the signals held before (Linux), to give back
};

}  // namespace langswap
