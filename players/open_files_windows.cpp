#include "players/open_files.hpp"

namespace langswap {

// A game holds its files without sharing their writing, and a run's open
// fails: nothing more to look for.
std::set<std::string> filesOpenElsewhere() { return {}; }

}  // namespace langswap
