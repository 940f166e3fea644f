// What the players' window shows and what its buttons do, whatever draws
// it: a game folder, its text files with the language each is in, a language
// to choose, "Set language" and "Back to original", and what a press made of
// each file. Plain code over the players' engine; each system's file holds
// only its widgets, and runs a press off the window's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  bool advice = false;  // the note says what to do about a failure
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

// Every text the window shows of its own, in the player's language, one
// wording for both systems' windows. A label's mnemonic is marked as GTK
// marks it, "_Set language"; mnemonicForWin32 and withoutMnemonic give the
// other forms.
struct WindowWords {
  std::string title;           // of the window
  std::string folderLabel;     // "Game _folder:"
  std::string noFolderShown;   // in the folder's place, before one is open
  std::string chooseFolder;    // the button
  std::string chooserTitle;    // of the folder dialog
  std::string extensionLabel;
  std::string extensionHint;   // beside the extension's box
  std::string filesLabel;      // above the table
  std::string fileColumn;
  std::string languageColumn;
  std::string noteColumn;
  std::string languageLabel;
  std::string chooseLanguage;  // in the chooser, before one is chosen
  std::string setLanguage;
  std::string backToOriginal;
  std::string launchLabel;
  std::string copyLaunch;
  std::string copyLaunchName;  // what a screen reader calls the Copy button
  std::string launchHint;      // what the launch option is for
  std::string rowNoteName;     // what assistive technologies call the row's note below the table
};
WindowWords windowWords();

// The window's title with a game open: "My Game - langswap", as a taskbar
// shows it.
std::string titleWith(const std::string& folderName);

// "_Set language" as Win32 marks it, "&Set language": each "&" doubled so
// that it shows, "__" a "_".
std::string mnemonicForWin32(std::string_view label);

// "_Set language" as a screen reader says it, "Set language".
std::string withoutMnemonic(std::string_view label);

// The name a screen reader gives the control that `label` names: without
// its mnemonic and the colon that ends a label ("_Language:": "Language").
std::string controlName(std::string_view label);

// The status lines of the window, one for each state it can be in.
std::string noFolderLine();                       // started with nothing to open
std::string noSuchFolderLine(const std::string& folder);
std::string notLocalLine();                       // a place chosen or dropped that has no path on this computer
std::string noDialogLine();                       // the folder dialog cannot be had
std::string busyDropLine();                       // a drop while work runs
std::string noThreadLine();                       // the work could not be started
std::string noMemoryLine();                       // the work ran out of memory
std::string failedLine();                         // the work failed otherwise
std::string stoppingLine();                       // closed during work, until the file in hand is done
// What the window says while `goal`'s work runs: "Setting the files to
// French…"; "Looking at the files…" for a look.
std::string workLine(Goal goal);
// What the summary says while work runs, `done` files of `total` (0: the
// game's files still looked for).
std::string workSummary(Goal goal, std::size_t done, std::size_t total);
// The progress bar's text: "3 of 12 files".
std::string progressLine(std::size_t done, std::size_t total);

// A typed extension is taken once the typing pauses this long, or at Enter,
// and always before a press: a press never works on a listing of another
// extension than the one shown.
inline constexpr std::chrono::milliseconds kExtensionPause{700};

// The work of the window: one at a time; a close during work stops it
// after the file in hand and keeps the window open to say what was left; a
// second close while it stops ends the window once the file is done.
struct WorkState {
  bool busy = false;
  bool stopAsked = false;      // closed once during the work
  bool closeWhenDone = false;  // closed again while it stopped
  std::optional<Goal> goal;    // the work's
};
enum class CloseDoes {
  kClose,          // nothing runs: the window goes
  kStopAfterFile,  // the work stops after the file in hand, the window stays and says what was left
  kCloseAfterFile  // closed again: the window goes once the file in hand is done
};
CloseDoes closeAsked(WorkState& work);
// Where the work ended: `result` as the window shows it, with what a stop
// asked by a close left undone and how to finish it.
Listing workEnded(WorkState& work, Listing result);

// The text of a row's note in full, with its file's name, as the window
// shows it below the table: the row chosen, else the first row that has
// something to say; empty where none has.
std::string rowNoteOf(const Listing& listing, std::optional<std::size_t> chosen);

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

// A press with the extension as typed: where it is not the listing's, the
// folder is looked at with it first (and it is remembered), so that the
// press works on the files of the extension shown.
Listing pressWith(const Listing& listing, const Path& typedExtension, Goal goal, const Hooks& hooks = {});

}  // namespace langswap
