#include "players/batch.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "engine/languages.hpp"
#include "players/open_files.hpp"
#include "players/record.hpp"
#include "players/words.hpp"

namespace langswap {

namespace {

// A player's run: no wait for a file that another program holds (the game
// would hold it for far longer than any wait), signals held only while a
// run writes, so that a batch can be ended between two files, and only
// files whose flags alone move.
Options playersOptions() {
  Options options;
  options.lockWait = std::chrono::milliseconds(0);
  options.holding = Holding::kWhileWriting;
  options.headsOnly = true;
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
        case OpenFailure::kTooManyOpen:
          return Failure::kTooManyOpen;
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
    case Outcome::kTooManyOpen:
      return Failure::kTooManyOpen;
    case Outcome::kCannotRestore:
      return Failure::kHalfWritten;
    case Outcome::kForeignJournal:
      return Failure::kForeignJournal;
    case Outcome::kLinkedJournal:
      return Failure::kLinkedJournal;
    case Outcome::kFlagCopies:
      return Failure::kFlagCopies;
    case Outcome::kCannotLock:
    case Outcome::kNotAsRead:  // met again by the batch, never a file's end
      return Failure::kOther;
  }
  return Failure::kOther;
}

// Marks `file` as failed by the run that `report` tells of.
void fail(FileResult& file, const Report& report) {
  file.failure = failureOf(report);
  file.journalOwner = report.journalOwner;
}

// The file at `path` as the record knows it: its real path, its folder's,
// and its name in that folder.
struct Place {
  Path real;
  Path folder;
  Path name;
};
Place placeOf(const Path& path) {
  Path real = realPathOf(path.c_str());
  Path folder = folderPartOf(real);
  Path name = lastPartOf(real);
  return {std::move(real), std::move(folder), std::move(name)};
}

// Where a run cut short between its two writes, with no journal, lost a
// flag of an arrangement of `original`: block 0 and block k carry the same
// flag, and the one missing belongs at block k. Nothing where `flags` are
// not so.
struct LostFlag {
  int block = 0;
  Flag flag{};
};
std::optional<LostFlag> lostFlagOf(const FlagTable& flags, const FlagTable& original) {
  for (std::size_t k = 1; k < kBlockCount; ++k) {
    if (flags[k] != flags[0]) continue;
    // The one recorded flag that the file lacks.
    const FlagTable have = sortedFlags(flags);
    const FlagTable want = sortedFlags(original);
    std::vector<Flag> missing;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    if (missing.size() != 1) return std::nullopt;
    FlagTable mended = flags;
    mended[k] = missing.front();
    if (sortedFlags(mended) != want) return std::nullopt;
    return LostFlag{static_cast<int>(k), missing.front()};
  }
  return std::nullopt;
}

// Whether `flags` repeat block 0's flag at another block, as a cut-short
// run leaves a file and as no original of `original` does.
bool repeatsBlockZero(const FlagTable& flags, const FlagTable& original) {
  const auto repeats = [](const FlagTable& table) {
    return std::find(table.begin() + 1, table.end(), table[0]) != table.end();
  };
  return repeats(flags) && !repeats(original);
}

// The flags of the file of `file`, read (and put right where a run was cut
// short).
std::optional<FlagTable> lookAt(FileResult& file) {
  FlagTable flags;
  const Report read = readFlags(file.path.c_str(), flags, playersOptions());
  file.putRight = file.putRight || read.putRight;
  if (read.outcome != Outcome::kDone) {
    fail(file, read);
    return std::nullopt;
  }
  return flags;
}

// One folder's record, and the records of the other folders, which the
// batch reads at the first file that a folder's record knows nothing of.
class Originals {
 public:
  Originals(const Path& folder, std::chrono::milliseconds wait, std::optional<OtherRecords>& others)
      : file_(folder, wait), folder_(folder), others_(others) {}
  RecordFile& file() { return file_; }

  // The original of the file named `name` whose flags are `flags`, recorded
  // where it is not yet; null, with the file's failure, where there is none
  // to trust. `recorded` says that the record must be saved.
  const FlagTable* originalOf(FileResult& file, const Path& name, const FlagTable& flags, bool& recorded) {
    Record& record = file_.record();
    if (const FlagTable* original = record.find(name)) {
      // A torn file keeps its record, which tells what was lost or that
      // nothing explains it.
      if (stateOf(flags, *original).kind != FileState::kChanged || repeatsBlockZero(flags, *original)) {
        return original;
      }
      // Flags that no switches of the file recorded make, and no tear: a
      // game update, another file now, recorded anew where it can be.
      if (!file_.writable()) {
        file.failure = Failure::kRecordDamaged;
        return nullptr;
      }
      return meetAnew(file, name, flags, recorded);
    }
    if (!file_.records().empty()) {
      if (!others_) others_.emplace(file_.records());
      const std::vector<OtherRecords::Match> matches = others_->matching(name, flags, folder_);
      if (matches.size() > 1) {
        file.failure = Failure::kAmbiguous;
        return nullptr;
      }
      // One that holds these very flags as the original changes nothing
      // from meeting the file afresh.
      if (matches.size() == 1 && matches.front().original != flags) {
        file.foundIn = matches.front().folder;
        record.files.insert_or_assign(name, matches.front().original);
        recorded = recorded || file_.writable();
        return record.find(name);
      }
    }
    const RecordFile::Opened opened = file_.opened();
    if (opened == RecordFile::Opened::kDamaged || opened == RecordFile::Opened::kUnreadable ||
        opened == RecordFile::Opened::kNewer) {
      file.failure = Failure::kRecordDamaged;
      return nullptr;
    }
    return meetAnew(file, name, flags, recorded);
  }

  // Brings the file of `file`, named `name`, whose flags were `flags` at
  // its look and whose original is `original`, to `goal`; a file changed or
  // replaced since is met again as it is now, a few times at most; with
  // `metAgain`, it is met again first. The original it was brought by.
  FlagTable bring(FileResult& file, const Path& name, FlagTable flags, FlagTable original, Goal goal,
                  const Hooks& hooks, bool metAgain = false);

 private:
  // Records `flags` as the original of the file named `name`.
  const FlagTable* meetAnew(FileResult& file, const Path& name, const FlagTable& flags, bool& recorded) {
    file_.record().files.insert_or_assign(name, flags);
    file.firstMet = true;
    recorded = true;
    return file_.record().find(name);
  }

  RecordFile file_;
  Path folder_;
  std::optional<OtherRecords>& others_;
};

// Brings `file` from `flags` to `target` (an arrangement of the same
// flags), every switch that takes in one run, only where the file still
// holds `flags`. False where the file was not the one read (it changed, or
// another file was put at its name): nothing was written.
bool bring(FileResult& file, FlagTable& flags, const FlagTable& target) {
  if (flags == target) return true;
  Options options = playersOptions();
  options.expect = flags;
  const Report report = arrangeFlags(file.path.c_str(), target, options);
  file.putRight = file.putRight || report.putRight;
  if (report.outcome == Outcome::kNotAsRead) return false;
  if (report.outcome != Outcome::kDone) {
    fail(file, report);
    return true;
  }
  file.switched = true;
  flags = target;
  return true;
}

bool lookAgain(FileResult& file, const FlagTable& flags, const FlagTable& original, const Hooks& hooks);

// The flags of a file whose original is `original` at `goal`.
FlagTable targetOf(const FlagTable& original, Goal goal) {
  return goal.kind == Goal::kLanguage ? afterSwitch(original, goal.language) : original;
}

// Brings the file of `file`, whose flags were `flags` at the last look and
// whose original is `original`, to `goal`. False where it must be met again:
// it was changed, or another file put at its name, after the look.
bool bringToGoal(FileResult& file, FlagTable flags, const FlagTable& original, Goal goal, const Hooks& hooks) {
  if (const std::optional<LostFlag> lost = lostFlagOf(flags, original)) {
    Options options = playersOptions();
    options.expect = flags;
    const Report report = putFlag(file.path.c_str(), lost->block, lost->flag, options);
    file.putRight = file.putRight || report.putRight;
    if (report.outcome == Outcome::kNotAsRead) return false;
    if (report.outcome != Outcome::kDone) {
      fail(file, report);
      file.failure = file.failure == Failure::kNone ? Failure::kLostFlag : file.failure;
      return true;
    }
    file.flagPutBack = true;
    file.switched = true;
    flags[static_cast<std::size_t>(lost->block)] = lost->flag;
  }
  if (!bring(file, flags, targetOf(original, goal))) return false;
  return lookAgain(file, flags, original, hooks);
}

// After the runs that brought `file` to `flags` (or failed), whose original
// is `original`: its state as it is read now. False where it must be met
// again.
bool lookAgain(FileResult& file, const FlagTable& flags, const FlagTable& original, const Hooks& hooks) {
  if (hooks.switched && file.switched) hooks.switched(file.path);
  // Read again: what the file holds now, whatever the runs did. Other flags
  // than the last run left: the file was changed after it, or another file
  // put at its name.
  FlagTable now;
  const Report read = readFlags(file.path.c_str(), now, playersOptions());
  if (read.outcome != Outcome::kDone) {
    if (file.failure == Failure::kNone) fail(file, read);
    file.state.reset();  // not known now
    return true;
  }
  if (file.failure == Failure::kNone && now != flags) return false;
  file.state = stateOf(now, original);
  return true;
}

// The state of a file whose flags are `flags`, for its result: a tear is no
// state, and what no switch explains is none either.
void judge(FileResult& file, const FlagTable& flags, const FlagTable& original, Goal goal) {
  file.state = stateOf(flags, original);
  if (file.state->kind != FileState::kChanged) return;
  file.state.reset();
  if (lostFlagOf(flags, original)) {
    if (goal.kind == Goal::kStatus) file.failure = Failure::kLostFlag;
  } else {
    file.failure = Failure::kNotExplained;
  }
}

FlagTable Originals::bring(FileResult& file, const Path& name, FlagTable flags, FlagTable original, Goal goal,
                           const Hooks& hooks, bool metAgain) {
  for (int tries = 0; (tries == 0 && metAgain) || !bringToGoal(file, flags, original, goal, hooks); ++tries) {
    const std::optional<FlagTable> now = tries < 3 ? lookAt(file) : std::nullopt;
    if (!now) {
      if (file.failure == Failure::kNone) file.failure = Failure::kUnexpected;
      file.state.reset();
      break;
    }
    flags = *now;
    bool anew = false;
    const FlagTable* met = originalOf(file, name, flags, anew);
    if (met == nullptr || (anew && !file_.save())) {
      if (anew && file.failure == Failure::kNone) file.failure = Failure::kNoRecord;
      file.state.reset();
      break;
    }
    original = *met;
    judge(file, flags, original, goal);
    if (file.failure != Failure::kNone) break;
  }
  return original;
}

}  // namespace

std::optional<Goal> goalOf(std::string_view word) {
  if (word == "original") return Goal{Goal::kOriginal, 0};
  if (word == "status") return Goal{Goal::kStatus, 0};
  const int language = findLanguage(word);
  if (language == 0) return std::nullopt;
  return Goal{Goal::kLanguage, language};
}

BatchResult runBatch(const std::vector<Path>& given, Goal goal, const Hooks& hooks) {
  BatchResult result;
  // A path given again has the one result of its first time.
  std::vector<Path> paths;
  {
    std::map<Path, std::size_t> indexOf;
    for (const Path& path : given) {
      const auto [at, fresh] = indexOf.emplace(path, paths.size());
      if (fresh) {
        paths.push_back(path);
        result.files.emplace_back().path = path;
      } else {
        result.files[at->second].givenTwice = true;
      }
    }
  }
  // One result a file, whatever names it is given by: the first of its
  // names is the one worked on. The rest, by the folder whose record holds
  // them, each folder's record locked from the first look at its files to
  // the last switch.
  std::map<Path, std::vector<std::size_t>> byFolder;
  std::map<std::string, std::size_t> firstOf;
  std::vector<Place> places;
  // A file that another program of the player's has open (the game) is
  // read, but not changed.
  const std::set<std::string> openElsewhere = goal.kind == Goal::kStatus ? std::set<std::string>{} : filesOpenElsewhere();
  std::vector<bool> held(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    places.push_back(placeOf(paths[i]));
    const Descriptor fd = openToRead(places.back().real.c_str());
    if (const std::optional<FileIdentity> identity = fd ? identityOf(fd.get()) : std::nullopt) {
      held[i] = openElsewhere.contains(identity->key);
      const auto [first, fresh] = firstOf.emplace(identity->key, i);
      if (!fresh) {
        result.files[i].sameAs = first->second;
        result.files[first->second].givenTwice = true;
        continue;
      }
    }
    byFolder[places.back().folder].push_back(i);
  }
  std::vector<std::optional<FlagTable>> originals(paths.size());
  std::optional<OtherRecords> others;  // every folder's record, read once, at the first need
  std::size_t done = 0;
  const auto advance = [&] {
    if (hooks.progress) hooks.progress(++done, paths.size());
  };
  for (const auto& [folder, members] : byFolder) {
    Originals record(folder, hooks.recordWait, others);
    RecordFile& recordFile = record.file();
    const RecordFile::Opened opened = recordFile.opened();
    if (opened == RecordFile::Opened::kDamaged || opened == RecordFile::Opened::kUnreadable ||
        opened == RecordFile::Opened::kNewer) {
      result.records.push_back({opened == RecordFile::Opened::kDamaged    ? RecordNotice::kDamaged
                                 : opened == RecordFile::Opened::kNewer ? RecordNotice::kNewer
                                                                        : RecordNotice::kUnreadable,
                                folder, recordFile.path()});
    }
    // First every file is read (and put right, where a run was cut short),
    // and the ones met for the first time recorded, before anything changes.
    std::map<std::size_t, FlagTable> looks;
    bool recorded = recordFile.carried();
    for (const std::size_t i : members) {
      FileResult& file = result.files[i];
      if (opened == RecordFile::Opened::kBusy) {
        file.failure = Failure::kRecordBusy;
      } else if (const std::optional<FlagTable> flags = lookAt(file)) {
        if (record.originalOf(file, places[i].name, *flags, recorded)) looks.emplace(i, *flags);
      }
      if (goal.kind == Goal::kStatus) advance();
    }
    const bool kept = !recorded || recordFile.save();
    // The files that only their flags' arrangement takes to the goal go
    // together, under one journal a piece, in the order they were met: each
    // piece twice the one before, so that the first is done at once, up to
    // what the engine holds at a time. A file changed or replaced since its
    // look is met again by its own runs.
    std::vector<std::size_t> together;
    const auto flush = [&] {
      std::size_t piece = 1;
      for (std::size_t at = 0; at < together.size();) {
        const std::size_t count = result.stopped ? 0 : std::min({piece, kTogether, together.size() - at});
        std::vector<Arrangement> moves;
        for (std::size_t j = at; j < at + count; ++j) {
          const std::size_t i = together[j];
          moves.push_back({result.files[i].path.c_str(), targetOf(*originals[i], goal), looks.at(i)});
        }
        std::vector<Report> reports(moves.size());
        const std::size_t begun = arrangeFlagsTogether(moves, playersOptions(), reports, [&] {
          result.stopped = hooks.stop && hooks.stop();
          return !result.stopped;
        });
        for (std::size_t j = 0; j < begun; ++j) {
          const std::size_t i = together[at + j];
          FileResult& file = result.files[i];
          const FlagTable& original = *originals[i];
          const Report& report = reports[j];
          file.putRight = file.putRight || report.putRight;
          FlagTable flags = looks.at(i);
          if (report.outcome == Outcome::kDone) {
            file.switched = true;
            flags = moves[j].target;
          } else if (report.outcome != Outcome::kNotAsRead) {
            fail(file, report);
          }
          if (report.outcome == Outcome::kNotAsRead || !lookAgain(file, flags, original, hooks)) {
            originals[i] = record.bring(file, places[i].name, flags, original, goal, hooks, true);
          }
          advance();
        }
        // Those after a stop stay as they are.
        if (begun < count || result.stopped) {
          for (std::size_t j = at + begun; j < together.size(); ++j) advance();
          break;
        }
        at += count;
        piece *= 2;
      }
      together.clear();
    };
    for (const std::size_t i : members) {
      FileResult& file = result.files[i];
      const auto look = looks.find(i);
      if (look != looks.end()) {
        const FlagTable original = *recordFile.record().find(places[i].name);
        originals[i] = original;
        judge(file, look->second, original, goal);
        if (!kept && file.firstMet) {
          // Unrecorded, a file is not changed: its original would be lost.
          file.firstMet = false;
          if (goal.kind != Goal::kStatus) file.failure = Failure::kNoRecord;
        } else if (goal.kind != Goal::kStatus && file.failure == Failure::kNone && !held[i] &&
                   !lostFlagOf(look->second, original) && look->second != targetOf(original, goal)) {
          // Asked whether to stop as each is begun. Those after it that
          // their own runs move wait for these, so that the files are
          // changed in the order they were met.
          together.push_back(i);
          continue;
        } else if (result.stopped || (look->second != targetOf(original, goal) && (flush(), result.stopped)) ||
                   (hooks.stop && hooks.stop())) {
          result.stopped = true;
        } else if (goal.kind != Goal::kStatus && file.failure == Failure::kNone && held[i] && !reached(file, goal)) {
          file.failure = Failure::kHeldOpen;
        } else if (goal.kind != Goal::kStatus && file.failure == Failure::kNone) {
          originals[i] = record.bring(file, places[i].name, look->second, original, goal, hooks);
        }
      }
      if (goal.kind != Goal::kStatus) advance();
    }
    flush();
  }
  // A file given again takes the result of its first name; where that name
  // lies in another folder, its original is recorded in this one's too, so
  // that a later look through this name finds it.
  std::map<Path, std::vector<std::size_t>> againByFolder;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::optional<std::size_t> first = result.files[i].sameAs;
    if (!first) continue;
    FileResult& file = result.files[i];
    file = result.files[*first];
    file.path = paths[i];
    file.sameAs = first;
    file.firstMet = false;
    if (originals[*first] && places[i].folder != places[*first].folder) againByFolder[places[i].folder].push_back(i);
    advance();
  }
  for (const auto& [folder, members] : againByFolder) {
    RecordFile recordFile(folder, hooks.recordWait);
    bool changed = false;
    for (const std::size_t i : members) {
      const FlagTable& original = *originals[*result.files[i].sameAs];
      const FlagTable* known = recordFile.record().find(places[i].name);
      if (known != nullptr && *known == original) continue;
      recordFile.record().files.insert_or_assign(places[i].name, original);
      changed = true;
    }
    if (changed) static_cast<void>(recordFile.save());  // the first name's record holds it
  }
  return result;
}

}  // namespace langswap
