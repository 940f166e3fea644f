// What langswap-launch needs of the system beside the players' library: a
// log a player can find, a notification that nothing waits for, and the
// game's start. One implementation per platform of the last two:
// launch_linux.cpp and launch_windows.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/folder.hpp"

namespace langswap {

// The launcher's log in the user's state folder ($XDG_STATE_HOME/langswap,
// %LOCALAPPDATA%\langswap), made where missing; none where there is no such
// folder.
Path launchLogPath();

// Adds `text` at the end of the log at `log`. A log that has grown past
// `bound` bytes is first moved aside, over the one moved aside before, so
// that the two together never hold much more than twice `bound`. False
// where the text could not be added.
inline constexpr std::uint32_t kLogBound = 64 * 1024;
bool appendToLog(const Path& log, std::string_view text, std::uint32_t bound = kLogBound);

// Shows `text` as a desktop notification, without waiting for it to be
// shown or for the player; nothing where the system has no way to.
void notifyPlayer(std::string_view title, std::string_view text);

// Starts `command` (a program, looked for as a shell would, and its
// arguments exactly as given) and gives its exit status. On Linux the
// game takes this process's place, so that a launcher's own tracking of it
// holds and its status is the process's; this returns only where it
// could not start, with why in `why`.
struct Start {
  bool started = false;
  int status = 0;
  std::string why;  // where it did not start
};
Start startGame(const std::vector<Path>& command);

}  // namespace langswap
