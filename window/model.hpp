// What the players' window shows and what its buttons do, whatever draws
// it: a game folder, its text files with the language each is in, a language
// to choose, "Set language" and "Back to original", and what a press made of
// each file. Plain code over the players' engine; each system's file holds
// only its widgets, and runs a press off the window's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/folder.hpp"
#include "players/batch.hpp"

namespace langswap {

// One row of the window's table of files.
struct WindowRow {
  Path path;
  std::string name;   // the file's name, UTF-8
  std::string state;  // "original", "French", "mixed", "in use", "not a game text file",
                      // "original not known", "a flag lost", ...
  std::string note;   // what happened to it, or what to do, where there is something to say
};

// What the window shows of a folder.
struct Listing {
  Path folder;
  Path extension;  // of the game's text files, or none: those that hold the ten blocks
  std::vector<WindowRow> rows;
  std::string summary;  // one line: what the last look or press found or did
  std::string notices;  // what that batch said once, line by line
  // What a player last set the game to (as Record::lastSet): the language
  // the chooser starts on.
  std::optional<std::uint32_t> lastSet;
};

// The line a player pastes into a game launcher's launch options (its
// `%command%` the game's own command), so that `launcher` (langswap-launch)
// sets the game in `game` again to what it was last set to at each start:
// each path quoted as the launcher's shell (POSIX) or Windows reads it back.
std::string launchOptionOf(const Path& launcher, const Path& game);

// The chooser's languages, each in its own words and with its tag
// ("Français (fr)", "한국어 (ko)"), in the table's order: row k - 1 is
// language k.
std::vector<std::string> chooserLabels();

// The folder that a path given to the window stands for: itself, or the
// folder of a file.
Path folderOf(const Path& path);

// What the window opens of the paths given to it (Send To, a drop, the
// command line): the game of the first (a file given stands for its
// folder), its listing, and the paths given that lie outside that game,
// which the listing's notices name as not opened: the window shows one game
// at a time.
Listing openGiven(const std::vector<Path>& given, const Hooks& hooks = {});

// The folder of the game that the player set last, for a window started
// with nothing given; nothing where no game was set, or it is gone.
std::optional<Path> lastGame();

// Looks at `folder`: the text files of the game in it and in every folder
// below it, by the extension remembered for it (or, with none, those that
// may be game text files, players/game.hpp), each row named by where it
// lies in the game, and the state of each. Files met for the first time are
// recorded as they are.
Listing openFolder(const Path& folder, const Hooks& hooks = {});

// Remembers `extension` (".dat", or none) as the one of `folder`'s game
// files, and looks at the folder again with it, even where the record
// cannot keep it (no user's folder for it, or another front end holding it).
Listing chooseExtension(const Path& folder, const Path& extension, const Hooks& hooks = {});

// What a press does: looks at the game of `listing` again (files added or
// replaced since are taken), brings every file to `goal` ("Set language"
// with the chosen language, or "Back to original"), remembers it for the
// game, and gives the listing again, each row with its new state and what
// happened.
Listing press(const Listing& listing, Goal goal, const Hooks& hooks = {});

}  // namespace langswap
