// The files that other processes of the user hold open: on Linux a game
// (native, or under Wine or Proton) holds no lock that a run can see, so
// the players' paths look at the open files that /proc shows, and leave a
// file the game has open as it is. One implementation per platform:
// open_files_linux.cpp and open_files_windows.cpp (where a game's sharing
// mode already keeps a run out).
#pragma once

#include <set>
#include <string>

namespace langswap {

// The identities (FileIdentity::key) of the regular files that another
// process of this user has open, as far as the system shows them.
std::set<std::string> filesOpenElsewhere();

}  // namespace langswap
