#include "players/state.hpp"

namespace langswap {

FileState stateOf(const FlagTable& flags, const FlagTable& original) {
  if (flags == original) return {FileState::kOriginal, 0};
  for (int language = 1; language < static_cast<int>(kBlockCount); ++language) {
    if (flags == afterSwitch(original, language)) return {FileState::kLanguage, language};
  }
  return {sortedFlags(flags) == sortedFlags(original) ? FileState::kMixed : FileState::kChanged, 0};
}

}  // namespace langswap
