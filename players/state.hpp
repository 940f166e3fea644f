// Which language a file is in, from its ten block flags and the flags that
// the record keeps as its original; the switches that bring it to another
// are engine/switches.hpp's.
#pragma once

#include "engine/switches.hpp"
#include "patch/flags.hpp"

namespace langswap {

struct FileState {
  enum Kind {
    kOriginal,  // the recorded flags, each at its block
    kLanguage,  // as one switch of `language` leaves the original
    kMixed,     // another arrangement of the recorded flags (ko, then fr)
    kChanged,   // flags that the record does not hold: another file now
  };
  Kind kind = kOriginal;
  int language = 0;  // 1 to 9, for kLanguage
  bool operator==(const FileState&) const = default;
};

// The state of a file whose flags are `flags`. A language whose flag is
// block 0's own leaves the original as it was: such a file is original.
FileState stateOf(const FlagTable& flags, const FlagTable& original);

}  // namespace langswap
