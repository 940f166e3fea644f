#include "window/model.hpp"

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

Listing listingOf(const Path& folder, const Path& extension, const BatchResult& result, Goal goal) {
  Listing listing{folder, extension, {}, summaryOf(result, goal), noticesOf(result)};
  for (const FileResult& file : result.files) {
    std::string note;
    if (file.failure != Failure::kNone) {
      note = adviceOf(file);
    } else if (goal.kind != Goal::kStatus) {
      const std::string line = lineOf(file, goal);
      note = line.substr(nameOf(file.path).size() + 2);  // without "name: "
    } else if (file.putRight) {
      note = "A run on it had been cut short: it was put right first.";
    }
    listing.rows.push_back({file.path, nameOf(file.path), stateColumn(file), note});
  }
  return listing;
}

std::vector<std::string> extensionsOf(const Path& extension) {
  if (extension.empty()) return {};
  return {utf8Of(extension.c_str())};
}

// The folder as the record knows it: its real path.
Path realFolder(const Path& folder) { return realPathOf(folder.c_str()); }

// Looks at `folder` by `extension`, whatever its record says.
Listing openFolderBy(const Path& folder, const Path& extension, const Hooks& hooks) {
  const Goal look{Goal::kStatus, 0};
  const BatchResult result = runBatch(filesOf(folder, extensionsOf(extension)), look, hooks);
  return listingOf(folder, extension, result, look);
}

}  // namespace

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
  std::vector<Path> paths;
  for (const WindowRow& row : listing.rows) paths.push_back(row.path);
  return listingOf(listing.folder, listing.extension, runBatch(paths, goal, hooks), goal);
}

}  // namespace langswap
