#include "players/batch.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "engine/languages.hpp"
#include "players/record.hpp"
#include "players/words.hpp"

namespace langswap {

namespace {

// A player's run: no wait for a file that another program holds (the game
// would hold it for far longer than any wait), and signals held only while
// a run writes, so that a batch can be ended between two files.
Options playersOptions() {
  Options options;
  options.lockWait = std::chrono::milliseconds(0);
  options.holding = Holding::kWhileWriting;
  options.headsOnly = true;  // a file is brought back to its original only where its flags alone move
  return options;
}

Failure failureOf(const Report& report) {
  switch (report.outcome) {
    case Outcome::kDone:
      return Failure::kNone;
    case Outcome::kCannotOpen:
      switch (report.openFailure) {
        case OpenFailure::kHeldOpen:
          return Failure::kHeldOpen;
        case OpenFailure::kDenied:
          return Failure::kDenied;
        case OpenFailure::kMissing:
          return Failure::kMissing;
        case OpenFailure::kFolder:
          return Failure::kFolder;
        case OpenFailure::kNone:
        case OpenFailure::kOther:
          return Failure::kOther;
      }
      return Failure::kOther;
    case Outcome::kInUse:
      return Failure::kHeldOpen;
    case Outcome::kNoChain:
      return Failure::kNotGameFile;
    case Outcome::kCannotRead:
      return Failure::kUnreadable;
    case Outcome::kOutOfMemory:
      return Failure::kNoMemory;
    case Outcome::kCannotWrite:
      return Failure::kNotWritten;
    case Outcome::kCannotRestore:
      return Failure::kHalfWritten;
    case Outcome::kForeignJournal:
      return Failure::kForeignJournal;
    case Outcome::kLinkedJournal:
      return Failure::kLinkedJournal;
    case Outcome::kFlagCopies:
      return Failure::kFlagCopies;
    case Outcome::kCannotLock:
      return Failure::kOther;
  }
  return Failure::kOther;
}

// Marks `file` as failed by the run that `report` tells of.
void fail(FileResult& file, const Report& report) {
  file.failure = failureOf(report);
  file.outcome = report.outcome;
  file.journalOwner = report.journalOwner;
}

// The folder of the file at `path` as the record knows it, its real path,
// and the file's name in it.
struct Place {
  Path folder;
  Path name;
};
Place placeOf(const Path& path) {
  const Path real = realPathOf(path.c_str());
  const std::size_t separator = real.find_last_of(kSeparators);  // npos + 1: the whole of a bare name
  return {folderPartOf(real), real.substr(separator + 1)};
}

// Brings one file, whose flags are `flags` now and whose original is
// `original`, to `goal`, one full run a switch.
void bring(FileResult& file, FlagTable flags, const FlagTable& original, Goal goal) {
  const FlagTable target =
      goal.kind == Goal::kLanguage ? afterSwitch(original, goal.language) : original;
  std::vector<int> switches;
  // Another language, or a mix, goes back to its original first.
  if (file.state->kind != FileState::kOriginal && flags != target) {
    switches = *switchesTo(flags, original);
  }
  if (goal.kind == Goal::kLanguage && original != target) switches.push_back(goal.language);
  if (flags == target) switches.clear();
  for (const int language : switches) {
    const Report report = switchLanguage(file.path.c_str(), language, playersOptions());
    file.putRight = file.putRight || report.putRight;
    if (report.outcome != Outcome::kDone) {
      fail(file, report);
      break;
    }
    file.switched = true;
    flags = afterSwitch(flags, language);
  }
  // Read again: what the file holds now, whatever the runs did.
  FlagTable now;
  const Report read = readFlags(file.path.c_str(), now, playersOptions());
  if (read.outcome != Outcome::kDone) {
    if (file.failure == Failure::kNone) fail(file, read);
    file.state.reset();  // not known now
    return;
  }
  file.state = stateOf(now, original);
  if (file.failure == Failure::kNone && now != flags) file.failure = Failure::kUnexpected;
}

}  // namespace

std::optional<Goal> goalOf(std::string_view word) {
  if (word == "original") return Goal{Goal::kOriginal, 0};
  if (word == "status") return Goal{Goal::kStatus, 0};
  const int language = findLanguage(word);
  if (language == 0) return std::nullopt;
  return Goal{Goal::kLanguage, language};
}

std::vector<Path> filesOf(const Path& folder, const std::vector<std::string>& extensions) {
  std::optional<std::vector<Path>> names = filesIn(folder.c_str());
  if (!names) return {};
  std::sort(names->begin(), names->end());
  const bool ends = !folder.empty() && kSeparators.find(folder.back()) != kSeparators.npos;
  std::vector<Path> files;
  for (const Path& name : *names) {
    const Path path = ends ? folder + name : folder + kSeparators.front() + name;
    if (extensions.empty()) {
      FlagTable flags;
      if (readFlags(path.c_str(), flags, playersOptions()).outcome == Outcome::kNoChain) continue;
    } else {
      const std::string text = nameOf(name);
      const auto endsIn = [&text](const std::string& extension) {
        return text.size() > extension.size() &&
               std::equal(extension.rbegin(), extension.rend(), text.rbegin(), [](char a, char b) {
                 return std::tolower(static_cast<unsigned char>(a)) ==
                        std::tolower(static_cast<unsigned char>(b));
               });
      };
      if (std::none_of(extensions.begin(), extensions.end(), endsIn)) continue;
    }
    files.push_back(path);
  }
  return files;
}

BatchResult runBatch(const std::vector<Path>& paths, Goal goal, const Hooks& hooks) {
  BatchResult result;
  result.files.resize(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) result.files[i].path = paths[i];
  // The files by the folder whose record holds them, each folder's record
  // locked from the first look at its files to the last switch.
  std::map<Path, std::vector<std::size_t>> byFolder;
  std::vector<Place> places;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    places.push_back(placeOf(paths[i]));
    byFolder[places.back().folder].push_back(i);
  }
  std::size_t done = 0;
  for (const auto& [folder, members] : byFolder) {
    RecordFile recordFile(folder, hooks.recordWait);
    Record& record = recordFile.record();
    if (recordFile.opened() == RecordFile::Opened::kCorrupt) result.corruptRecords.push_back(folder);
    // First every file is read (and put right, where a run was cut short),
    // and the ones met for the first time recorded, before anything changes.
    // A file whose flags are none of its record's is another file now (a
    // game update): it is met anew.
    std::map<std::size_t, FlagTable> flagsOf;
    bool recorded = false;
    for (const std::size_t i : members) {
      FileResult& file = result.files[i];
      if (recordFile.opened() == RecordFile::Opened::kBusy) {
        file.failure = Failure::kRecordBusy;
        continue;
      }
      FlagTable flags;
      const Report read = readFlags(file.path.c_str(), flags, playersOptions());
      file.putRight = read.putRight;
      if (read.outcome != Outcome::kDone) {
        fail(file, read);
        continue;
      }
      const FlagTable* original = record.find(places[i].name);
      if (original == nullptr || stateOf(flags, *original).kind == FileState::kChanged) {
        record.forget(places[i].name);
        record.files.push_back({places[i].name, flags});
        file.firstMet = true;
        recorded = true;
      }
      flagsOf[i] = flags;
    }
    const bool kept = !recorded || recordFile.save();
    for (const std::size_t i : members) {
      FileResult& file = result.files[i];
      if (const auto read = flagsOf.find(i); read != flagsOf.end()) {
        const FlagTable& original = *record.find(places[i].name);
        file.state = stateOf(read->second, original);
        if (!kept && file.firstMet) {
          // Unrecorded, a file is not changed: its original would be lost.
          file.firstMet = false;
          if (goal.kind != Goal::kStatus) file.failure = Failure::kNoRecord;
        } else if (result.stopped || (hooks.stop && hooks.stop())) {
          result.stopped = true;
        } else if (goal.kind != Goal::kStatus) {
          bring(file, read->second, original, goal);
        }
      }
      if (hooks.progress) hooks.progress(++done, paths.size());
    }
  }
  return result;
}

}  // namespace langswap
