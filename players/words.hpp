// What the players' front ends say, in plain words: which language each file
// is in, what happened to it, and what to do where something failed. Every
// front end shows these same words; none keeps its own idea of a state.
#pragma once

#include <string>
#include <vector>

#include "players/batch.hpp"
#include "players/game.hpp"

namespace langswap {

// A file's name as a player sees it, in UTF-8: its last component. Its
// printable text is as it is; each control character ("\n", "\x01",
// "\u0085"), each byte that is not UTF-8 ("\xFF"; on Windows each unpaired
// surrogate, "\uD800") and the backslash ("\\") are escaped, so that no name
// breaks its line or passes for another's.
std::string nameOf(const Path& path);

// A whole path as a player sees it: each name in it as nameOf shows it,
// between separators as they are, and without Windows' long-path prefix.
std::string pathShown(const Path& path);

// A file's name in its line: where it lies in its game ("data/text/menu.dat"),
// or its name where it was given by name; as pathShown shows a path.
std::string shownNameOf(const FileResult& file);

// A state in words, in the player's language: "original", "French",
// "mixed", as it stands within a sentence.
std::string wordsOf(const FileState& state);

// What to do about a failure, in words, as the end of a sentence.
std::string adviceOf(const FileResult& file);

// The first line of a batch's report: how many files are in the state asked
// for, and how many are not ("12 of 13 files are French now; 1 is not.").
std::string summaryOf(const BatchResult& result, Goal goal);

// What the batch says once, after the summary: files met for the first time,
// records found damaged, a batch stopped early. Empty where there is
// nothing to say; else lines, each ended by a line break.
std::string noticesOf(const BatchResult& result);

// What a look through each game given found, where there is something to
// say: the folders its text files lie in, when any is below the game's own
// ("The text files of My Game are in data/text and dlc/text."), the files
// that hold ten blocks but are no game text file, and the folders that could
// not be read. Lines, each ended by a line break; empty where nothing.
std::string gamesNoticesOf(const Given& given);

// Names in a sentence: "a", "a and b", "a, b and c"; past five, how many
// more ("a, b, c, d, e and 3 more").
std::string listOf(const std::vector<std::string>& items);

// What a player last set a game to (Record::lastSet), in words: "French",
// "original".
std::string lastSetWords(std::uint32_t lastSet);

// Where files of the game `game` are not in what a player last set it to,
// `lastSet` (a game update puts its files back to their original): how many,
// and `how` they are put back ("langswap-set again puts them back"). Empty
// where every file is in it.
std::string lastSetNoticeOf(const BatchResult& result, const GameFiles& game, std::uint32_t lastSet,
                            std::string_view how);

// What happened to a file, and what to do where it failed, as its line
// says it after its name ("still original: the game has it open: close the
// game and try again."); the window's table shows it beside the name.
std::string noteOf(const FileResult& file, Goal goal);

// One line for a file: its name, the state it is in now, what happened, and
// what to do where it failed ("menu.dat: still original: the game has it
// open: close the game and try again.").
std::string lineOf(const FileResult& file, Goal goal);

// Whether the file ends in the state asked for.
bool reached(const FileResult& file, Goal goal);

// Whether the file was left out as no game text file: said apart in the
// summary, and no failure of a batch whose game text files all reached
// their goal.
bool leftOut(const FileResult& file);

}  // namespace langswap
