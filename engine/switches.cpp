#include "engine/switches.hpp"

#include <algorithm>
#include <utility>

namespace langswap {

FlagTable sortedFlags(FlagTable flags) {
  std::sort(flags.begin(), flags.end());
  return flags;
}

FlagTable afterSwitch(FlagTable flags, int language) {
  std::swap(flags[0], flags[static_cast<std::size_t>(language)]);
  return flags;
}

std::optional<std::vector<int>> switchesTo(FlagTable flags, const FlagTable& target) {
  if (sortedFlags(flags) != sortedFlags(target)) return std::nullopt;
  // Each switch puts the flag at block 0 where it belongs, which ends a cycle
  // through block 0 in one switch a flag; a cycle that does not pass block 0
  // takes one switch more, to enter it. At most 15 switches for ten blocks.
  std::vector<int> switches;
  const auto misplaced = [&](std::size_t k) { return flags[k] != target[k]; };
  while (flags != target) {
    std::size_t k = 1;
    if (misplaced(0)) {
      while (!(misplaced(k) && target[k] == flags[0])) ++k;
    } else {
      while (!misplaced(k)) ++k;
    }
    flags = afterSwitch(flags, static_cast<int>(k));
    switches.push_back(static_cast<int>(k));
  }
  return switches;
}

}  // namespace langswap
