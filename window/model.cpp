#include "window/model.hpp"

#include "players/game.hpp"
#include "players/languages.hpp"
#include "players/output.hpp"
#include "players/record.hpp"
#include "players/translation.hpp"
#include "players/words.hpp"

namespace langswap {

namespace {

// The state column of a file: its language (its name alone, where a
// sentence's words may put more around it), or why it has none to show.
std::string stateColumn(const FileResult& file) {
  if (file.state && file.state->kind == FileState::kLanguage) {
    return tr(languageNamesOf(file.state->language).english.data());
  }
  if (file.state && file.state->kind == FileState::kOriginal) {
    // TRANSLATORS: a cell of the table's Language column, for a file in the
    // language it came in: a word alone, as a cell shows it ("original";
    // a sentence says "The file is original now.").
    return trIn("language column", "original");
  }
  // TRANSLATORS: a cell of the table's Language column, for a file whose
  // languages are mixed up: a word alone, as a cell shows it ("mixed").
  if (file.state) return trIn("language column", "mixed");
  switch (file.failure) {
    case Failure::kHeldOpen:
    case Failure::kRecordBusy:
      return tr("in use");
    case Failure::kNotGameFile:
      return tr("not a game text file");
    case Failure::kDenied:
      return tr("may not be changed");
    case Failure::kRecordDamaged:
    case Failure::kAmbiguous:
    case Failure::kNotExplained:
      return tr("original not known");
    case Failure::kLostFlag:
      return tr("a flag lost");
    default:
      return tr("cannot be read");
  }
}

// The note column of a row: what happened to the file, as its line says it
// after its name; in a look, nothing but a cut run put right, as the state
// column says the rest.
std::string rowNote(const FileResult& file, Goal goal) {
  if (goal.kind == Goal::kStatus && file.state && file.failure == Failure::kNone && !file.putRight) return {};
  return noteOf(file, goal);
}

Listing listingOf(const Path& folder, const Path& extension, const Given& given, BatchResult result, Goal goal) {
  nameInGames(result, given);
  Listing listing{folder, extension, {}, summaryOf(result, goal), gamesNoticesOf(given) + noticesOf(result), {}};
  listing.lastSet = rememberedOf(folder).lastSet;
  if (listing.lastSet && !given.games.empty()) {
    // The chooser starts on the language last set: one press puts them back.
    listing.notices += lastSetNoticeOf(result, given.games.front(), *listing.lastSet,
                                       *listing.lastSet == 0 ? tr("press Back to original to bring them back")
                                                             : tr("press Set language to set them again"));
  }
  for (const FileResult& file : result.files) {
    listing.rows.push_back(
        {file.path, shownNameOf(file), stateColumn(file), rowNote(file, goal), file.failure != Failure::kNone});
  }
  if (result.files.empty()) {
    // TRANSLATORS: {extension} is what the player typed as the extension of
    // the game's text files, ".dat".
    listing.summary = extension.empty()
                          ? tr("No game text file is in this folder or the folders in it: choose the game's folder.")
                          : fill(tr("No game text file ending in {extension} is in this folder or the folders in it: "
                                    "choose the game's folder, or change the extension."),
                                 {{"extension", utf8Of(extension.c_str())}});
  }
  return listing;
}

std::vector<Path> extensionsOf(const Path& extension) {
  if (extension.empty()) return {};
  return {extension};
}

// The folder as the record knows it: its real path.
Path realFolder(const Path& folder) { return realPathOf(folder.c_str()); }

// The game's files, the progress told file by file from the first, with no
// total yet.
Given lookAt(const Path& folder, const Path& extension, const Hooks& hooks) {
  return filesGiven({folder}, extensionsOf(extension), [&hooks](std::size_t looked) {
    if (hooks.progress) hooks.progress(looked, 0);
  });
}

// Looks at `folder` by `extension`, whatever its record says.
Listing openFolderBy(const Path& folder, const Path& extension, const Hooks& hooks) {
  const Goal look{Goal::kStatus, 0};
  const Given given = lookAt(folder, extension, hooks);
  return listingOf(folder, extension, given, runBatch(given.paths, look, hooks), look);
}

}  // namespace

WindowWords windowWords() {
  return {
      tr("langswap"),
      tr("Game _folder:"),
      tr("None yet"),
      tr("_Choose folder\u2026"),
      tr("Choose the game's folder"),
      tr("_Extension:"),
      tr("of the game's text files, such as .dat; empty: every game text file"),
      // TRANSLATORS: the label above the table of the game's files.
      tr("F_iles:"),
      tr("File"),
      tr("Language"),
      tr("What happened"),
      tr("_Language:"),
      tr("Choose a language"),
      tr("_Set language"),
      tr("_Back to original"),
      tr("Lau_nch option:"),
      tr("C_opy"),
      tr("Copy the launch option"),
      tr("Paste it into the game's launch options in its launcher: each start of the game then sets it to the "
         "language last set here."),
      tr("The file's note"),
  };
}

std::string titleWith(const std::string& folderName) {
  // TRANSLATORS: the window's title: {folder} is the name of the game's folder.
  return fill(tr("{folder} - langswap"), {{"folder", folderName}});
}

std::string mnemonicForWin32(std::string_view label) {
  std::string win32;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      win32 += "&&";
    } else if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
      win32 += '_';
      ++i;
    } else if (label[i] == '_') {
      win32 += '&';
    } else {
      win32 += label[i];
    }
  }
  return win32;
}

std::string withoutMnemonic(std::string_view label) {
  std::string plain;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
      plain += '_';
      ++i;
    } else if (label[i] == '(' && i + 3 < label.size() && label[i + 1] == '_' && label[i + 3] == ')') {
      i += 3;  // "(_S)", where a language without Latin letters of its own puts the key: said by none
    } else if (label[i] != '_') {
      plain += label[i];
    }
  }
  return plain;
}

std::string controlName(std::string_view label) {
  std::string name = withoutMnemonic(label);
  // Its colon, "Language:", "Langue :" or the full-width "語言：".
  if (name.ends_with("\uFF1A")) name.resize(name.size() - std::string_view("\uFF1A").size());
  if (name.ends_with(':')) name.pop_back();
  while (name.ends_with(' ')) name.pop_back();
  return name;
}

std::string noFolderLine() { return tr("No folder yet: press Choose folder, or drop the game's folder on this window."); }

std::string noSuchFolderLine(const std::string& folder) {
  // TRANSLATORS: {folder} is a path given to the window.
  return fill(tr("There is no folder {folder}: choose the game's folder."), {{"folder", folder}});
}

std::string notLocalLine() {
  return tr("That place is not a folder on this computer: choose the game's folder on a drive, or drop it here.");
}

std::string noDialogLine() { return tr("The folder dialog could not be opened: drop the game's folder on this window."); }

std::string busyDropLine() { return tr("Wait until the files in hand are done, then drop the folder again."); }

std::string noThreadLine() { return tr("The work could not be started: close other programs and try again."); }

std::string noMemoryLine() { return tr("The computer is out of memory: close other programs and try again."); }

std::string failedLine() {
  return tr("Something went wrong, and the work stopped; no file is left half changed. Choose the folder again to "
            "see each file's language.");
}

std::string stoppingLine() {
  return tr("Stopping once the file in hand is done, so that none is left half changed\u2026");
}

std::string workLine(Goal goal) {
  switch (goal.kind) {
    case Goal::kLanguage:
      // TRANSLATORS: {language} is the language chosen, "French".
      return fill(tr("Setting the files to {language}\u2026"),
                  {{"language", wordsOf(FileState{FileState::kLanguage, goal.language})}});
    case Goal::kOriginal:
      return tr("Bringing the files back to their original\u2026");
    case Goal::kStatus:
      break;
  }
  return tr("Looking at the files\u2026");
}

std::string workSummary(Goal goal, std::size_t done, std::size_t total) {
  if (done == 0 || total > 0) return workLine(goal);
  // The game's files still looked for: how many are behind, no end yet.
  return fill(trPlural("Looking at the files\u2026 {count} file so far.", "Looking at the files\u2026 {count} files so far.",
                       done),
              {{"count", std::to_string(done)}});
}

std::string progressLine(std::size_t done, std::size_t total) {
  // TRANSLATORS: the progress bar's text: {done} files of {total} done.
  return fill(trPlural("{done} of {total} file", "{done} of {total} files", total),
              {{"done", std::to_string(done)}, {"total", std::to_string(total)}});
}

CloseDoes closeAsked(WorkState& work) {
  if (!work.busy) return CloseDoes::kClose;
  if (work.stopAsked) {
    work.closeWhenDone = true;
    return CloseDoes::kCloseAfterFile;
  }
  work.stopAsked = true;
  return CloseDoes::kStopAfterFile;
}

Listing workEnded(WorkState& work, Listing result) {
  if (work.stopAsked) {
    const WindowWords words = windowWords();
    std::string line;
    switch (work.goal ? work.goal->kind : Goal::kStatus) {
      case Goal::kLanguage:
      case Goal::kOriginal:
        // TRANSLATORS: {button} is the button pressed, "Set language".
        line = fill(tr("The window was closed during the work: it stopped after the file in hand, and every file is "
                       "whole. Press {button} again to finish, or close the window."),
                    {{"button", withoutMnemonic(work.goal->kind == Goal::kLanguage ? words.setLanguage
                                                                                   : words.backToOriginal)}});
        break;
      case Goal::kStatus:
        line = tr("The window was closed during the look: it stopped, and no file was changed. Choose the folder "
                  "again to see every file, or close the window.");
        break;
    }
    result.notices = line + "\n" + result.notices;
  }
  work = WorkState{};
  return result;
}

std::string rowNoteOf(const Listing& listing, std::optional<std::size_t> chosen) {
  // TRANSLATORS: a file's note below the table: {file} is its name, {note}
  // what happened to it.
  const auto noted = [](const WindowRow& row) {
    return fill(row.note.empty() ? tr("{file}: {state}.") : tr("{file}: {note}"),
                {{"file", row.name}, {"note", row.note}, {"state", row.state}});
  };
  if (chosen && *chosen < listing.rows.size()) return noted(listing.rows[*chosen]);
  for (const WindowRow& row : listing.rows) {
    if (!row.note.empty() && row.advice) return noted(row);
  }
  return {};
}

std::string launchOptionOf(const Path& launcher, const Path& game) {
  const auto quoted = [](const Path& path) {
#if defined(_WIN32)
    // The long-path prefixes are the system's, not the player's; and no
    // Windows path holds a quote.
    std::string text = utf8Of(path.c_str());
    if (text.starts_with(R"(\\?\UNC\)")) {
      text = "\\\\" + text.substr(8);
    } else if (text.starts_with(R"(\\?\)")) {
      text = text.substr(4);
    }
    return text.find_first_of(" \t&^%!()") == std::string::npos ? text : "\"" + text + "\"";
#else
    const std::string text = utf8Of(path.c_str());
    const bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789_/.,+-:@") == std::string::npos;
    if (plain) return text;
    std::string inQuotes = "'";
    for (const char c : text) inQuotes += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return inQuotes + "'";
#endif
  };
  return quoted(launcher) + " again " + quoted(game) + " -- %command%";
}

std::vector<std::string> chooserLabels() {
  std::vector<std::string> labels;
  for (const LanguageName& name : kLanguageNames) {
    labels.push_back(std::string(name.own) + " (" + std::string(name.tag) + ")");
  }
  return labels;
}

Path folderOf(const Path& path) {
  return isFolder(path.c_str()) ? path : folderPartOf(path);
}

Listing openFolder(const Path& folder, const Hooks& hooks) {
  Path extension;
  {
    RecordFile record(realFolder(folder), hooks.recordWait);
    extension = record.record().extension;
  }
  return openFolderBy(folder, extension, hooks);
}

Listing openGiven(const std::vector<Path>& given, const Hooks& hooks) {
  if (given.empty()) return {};
  const Path folder = folderOf(given.front());
  const Path game = realFolder(folder);
  std::vector<std::string> notOpened;
  for (const Path& path : given) {
    const Path real = realFolder(folderOf(path));
    const bool inGame = real == game || (real.starts_with(game) && real.size() > game.size() &&
                                         (kSeparators.find(real[game.size()]) != kSeparators.npos ||
                                          kSeparators.find(game.back()) != kSeparators.npos));
    if (!inGame) notOpened.push_back(pathShown(path));
  }
  Listing listing = openFolder(folder, hooks);
  if (!notOpened.empty()) {
    const std::string names = listOf(notOpened);
    // TRANSLATORS: {paths} names the paths given to the window that lie
    // outside the game it opened.
    listing.notices = fill(trPlural("Not opened: {paths}. The window shows one game at a time: open it after this one.",
                                    "Not opened: {paths}. The window shows one game at a time: open each after this one.",
                                    notOpened.size()),
                           {{"paths", names}}) +
                      "\n" + listing.notices;
  }
  return listing;
}

std::optional<Path> lastGame() {
  const Path records = userFolder(UserFolder::kState, "records", false);
  if (records.empty()) return std::nullopt;
  std::optional<Path> last = lastSetGame(records);
  if (last && !isFolder(last->c_str())) return std::nullopt;
  return last;
}

Listing chooseExtension(const Path& folder, const Path& extension, const Hooks& hooks) {
  {
    RecordFile record(realFolder(folder), hooks.recordWait);
    record.record().extension = extension;
    // Where it cannot be kept (a record busy, damaged or nowhere to keep),
    // this look still uses it; the next opening of the folder goes without
    // it.
    static_cast<void>(record.save());
  }
  return openFolderBy(folder, extension, hooks);
}

Listing pressWith(const Listing& listing, const Path& typedExtension, Goal goal, const Hooks& hooks) {
  if (typedExtension == listing.extension) return press(listing, goal, hooks);
  return press(chooseExtension(listing.folder, typedExtension, hooks), goal, hooks);
}

Listing press(const Listing& listing, Goal goal, const Hooks& hooks) {
  const Given given = lookAt(listing.folder, listing.extension, hooks);
  const BatchResult result = runBatch(given.paths, goal, hooks);
  if (goal.kind != Goal::kStatus) {
    // Where the record cannot keep it, the files are set all the same.
    static_cast<void>(remember(listing.folder,
                               goal.kind == Goal::kLanguage ? static_cast<std::uint32_t>(goal.language) : 0,
                               Path(), hooks.recordWait));
  }
  return listingOf(listing.folder, listing.extension, given, result, goal);
}

}  // namespace langswap
