#include "window/model.hpp"

#include "players/game.hpp"
#include "players/languages.hpp"
#include "players/output.hpp"
#include "players/record.hpp"
#include "players/words.hpp"

namespace langswap {

namespace {

// The state column of a file: its language, or why it has none to show.
std::string stateColumn(const FileResult& file) {
  if (file.state) return wordsOf(*file.state);
  switch (file.failure) {
    case Failure::kHeldOpen:
    case Failure::kRecordBusy:
      return "in use";
    case Failure::kNotGameFile:
      return "not a game text file";
    case Failure::kDenied:
      return "may not be changed";
    case Failure::kRecordDamaged:
    case Failure::kAmbiguous:
    case Failure::kNotExplained:
      return "original not known";
    case Failure::kLostFlag:
      return "a flag lost";
    default:
      return "cannot be read";
  }
}


Listing listingOf(const Path& folder, const Path& extension, const Given& given, BatchResult result, Goal goal) {
  nameInGames(result, given);
  Listing listing{folder, extension, {}, summaryOf(result, goal), gamesNoticesOf(given) + noticesOf(result), {}};
  listing.lastSet = rememberedOf(folder).lastSet;
  if (listing.lastSet && !given.games.empty()) {
    // The chooser starts on the language last set: one press puts them back.
    listing.notices += lastSetNoticeOf(result, given.games.front(), *listing.lastSet,
                                       *listing.lastSet == 0 ? "press Back to original to bring them back"
                                                             : "press Set language to set them again");
  }
  for (const FileResult& file : result.files) {
    std::string note;
    if (file.failure != Failure::kNone) {
      note = adviceOf(file);
    } else if (goal.kind != Goal::kStatus) {
      const std::string line = lineOf(file, goal);
      note = line.substr(shownNameOf(file).size() + 2);  // without "name: "
    } else if (file.putRight) {
      note = "A run on it had been cut short: it was put right first.";
    }
    listing.rows.push_back({file.path, shownNameOf(file), stateColumn(file), note});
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
    std::string names;
    for (std::size_t i = 0; i < notOpened.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == notOpened.size() ? " and " : ", ") + notOpened[i];
    }
    listing.notices = "Not opened: " + names + ". The window shows one game at a time: open " +
                      (notOpened.size() == 1 ? "it" : "each") + " after this one.\n" + listing.notices;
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
