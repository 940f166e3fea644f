// Which language a file is in, from its ten block flags and the flags that
// the record keeps as its original, and the switches that bring it to
// another: a switch of language k exchanges the flags of blocks 0 and k.
#pragma once

#include <optional>
#include <vector>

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

// The flags of `flags` in order: what no switch changes, the same for every
// arrangement of them.
FlagTable sortedFlags(FlagTable flags);

// The flags after one switch of `language` (1 to 9).
FlagTable afterSwitch(FlagTable flags, int language);

// The state of a file whose flags are `flags`. A language whose flag is
// block 0's own leaves the original as it was: such a file is original.
FileState stateOf(const FlagTable& flags, const FlagTable& original);

// The switches, in order, that bring a file from `flags` to `target` (an
// arrangement of the same flags), as few as can do it; nothing where the
// flags are not the same ones.
std::optional<std::vector<int>> switchesTo(FlagTable flags, const FlagTable& target);

}  // namespace langswap
