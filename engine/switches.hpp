// The switches that bring a file's block heads from one arrangement of its
// flags to another: a switch of language k exchanges the flags of blocks 0
// and k. Plain functions over flag tables.
#pragma once

#include <optional>
#include <vector>

#include "patch/flags.hpp"

namespace langswap {

// The flags of `flags` in order: what no switch changes, the same for every
// arrangement of them.
FlagTable sortedFlags(FlagTable flags);

// The flags after one switch of `language` (1 to 9).
FlagTable afterSwitch(FlagTable flags, int language);

// The switches, in order, that bring a file from `flags` to `target` (an
// arrangement of the same flags), as few as can do it; nothing where the
// flags are not the same ones.
std::optional<std::vector<int>> switchesTo(FlagTable flags, const FlagTable& target);

}  // namespace langswap
