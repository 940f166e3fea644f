// A game's text files: a folder given by a player stands for the game in it,
// whose text files may lie in any folder below it (data/text, dlc/text).
// A look through a whole game meets executables, archives, images and saves
// whose bytes may happen to read as a chain of ten blocks; the players'
// front ends never write into those, so the look takes a file only where it
// holds the ten blocks, is of no kind known by its first bytes, and has
// flags that are not all alike.
#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/folder.hpp"
#include "patch/flags.hpp"
#include "players/batch.hpp"

namespace langswap {

struct GameFiles {
  Path top;                 // the folder given
  std::vector<Path> files;  // in the order of a walk: a folder's files by name, then its folders
  std::vector<Path> names;  // row k: where files[k] lies in the game ("data/text/menu.dat")
  std::vector<Path> folders;     // where they lie in the game, each once ("data/text"; "" for top)
  std::size_t leftOut = 0;       // files that hold ten blocks but are no game text file
  std::vector<Path> unreadable;  // folders of the game that could not be read, in the game
};

// Whether a file whose first bytes are `start` (as many as it has, up to
// kKindBytes) and whose ten flags are `flags` may be a game text file: of
// no kind known by its first bytes (an executable, an archive, an image,
// a sound), and not ten alike flags (the zero bytes of a file that is no
// text file read as a chain of empty blocks).
inline constexpr std::size_t kKindBytes = 264;
bool mayBeGameText(std::span<const std::uint8_t> start, const FlagTable& flags);

// The game text files of the game in `top`: in it and in every folder below
// it, never through a link to a folder. With `extensions` (".dat"), the files
// whose names end in one of them, case-insensitively, but those that hold ten
// blocks and not mayBeGameText; with none, those that hold ten blocks and
// mayBeGameText. `looked` hears of each file
// looked at, with how many so far.
GameFiles gameFilesOf(const Path& top, const std::vector<Path>& extensions,
                      const std::function<void(std::size_t looked)>& looked = {});

// What a player gave a front end, as the batch takes it: each folder for
// its game's text files, each file for itself.
// Without `extensions`, a game's files are those of the extension
// remembered for it, or, with none, those that mayBeGameText.
struct Given {
  std::vector<Path> paths;       // for runBatch
  std::vector<Path> names;       // row k: where paths[k] lies in its game; none for a file given
  std::vector<GameFiles> games;  // one a folder given
};
Given filesGiven(const std::vector<Path>& given, const std::vector<Path>& extensions,
                 const std::function<void(std::size_t looked)>& looked = {});

// What a player last set the game in `top` to, and the extension of its
// text files, as its record keeps them.
struct Remembered {
  std::optional<std::uint32_t> lastSet;  // as Record::lastSet
  Path extension;
};
Remembered rememberedOf(const Path& top, std::chrono::milliseconds wait = kLockWait);

// Keeps `lastSet` (as Record::lastSet), and `extension` where there is one,
// for the game in `top`. False where its record cannot keep them.
bool remember(const Path& top, std::uint32_t lastSet, const Path& extension,
              std::chrono::milliseconds wait = kLockWait);

// After `result` set the games of `files` to `goal` (not kStatus), keeps it
// for each, with the one extension of `extensions` where there is one; what
// could not be kept, in words, where the batch has not said it already.
std::string rememberSet(const Given& files, const BatchResult& result, Goal goal,
                        const std::vector<Path>& extensions, std::chrono::milliseconds wait = kLockWait);

// A players' run over games and files, as langswap-set and langswap-launch
// report it: the goal for every one, or, with none ("again"), for each game
// what a player last set it to. After a set, each game given remembers it.
// `again` says how a game's files are put back where they are not in what
// it was last set to ("langswap-set again puts them back").
struct GamesReport {
  std::string text;      // the report: a summary, notices and a line a file, for each batch
  bool reached = false;  // every file in the state asked for, and something to do
};
GamesReport runGames(const std::vector<Path>& given, std::optional<Goal> goal,
                     const std::vector<Path>& extensions, std::string_view again, const Hooks& hooks = {});

// Names each file of `result` by where it lies in its game (FileResult::shown).
void nameInGames(BatchResult& result, const Given& given);

// An extension as a player types it: ".dat", "dat" and "*.dat" all name
// ".dat"; blanks around it are dropped; nothing stays nothing.
Path extensionOf(Path typed);

}  // namespace langswap
