// The players' record of each file's original, as a run killed while it
// saves the record leaves it, and as a power cut after the run leaves the
// folders it made for it: the next runs of langswap-set on the folder bring
// every file back to its original byte for byte, and never take a French
// file for an original one. The record's files are found by listing the
// records folder, whatever their names.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

// The names in `folder`; none where it is missing.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

// Kills `langswap-set fr` on a folder of two files just before each step of
// the record's save, and before each state folder that the run makes; then
// `status`, `original`, `fr` and `original` again must print their exact
// lines and leave the files' exact bytes. A kill leaves the files as they
// were (the record is saved before any file changes), and the record as it
// was, or the new one once the rename is made; a temporary file that it left
// is deleted by the next save, which creates its own anew: without that the
// status after it could record no file, nor say which it met first.
// A power cut at the sync of the temporary file may leave it with none or
// part of its bytes, which it is given too; at any other step a cut leaves
// what some kill leaves: the names of the records folder as they stood
// before one of the steps, with the bytes synced by then (and maybe no lock
// file, which the next run makes anew).
TEST_F(Langswap, ThePlayersRecordSurvivesAKillAtEveryStepOfItsSave) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  enum class Before {
    kNothing,    // no state folder: both files are met for the first time
    kOneRecord,  // a record of a.dat alone: b.dat is met for the first time
  };
  enum class Target { kStateFolder, kOwnFolder, kRecordsFolder, kTemporary };
  const struct {
    std::string name;
    Before before;
    std::string call;  // the fault library's name for it
    Target target;     // what the call names or works on
    bool leftover;     // the temporary file left after the kill
    bool replaced;     // the new record in its place
    bool unsynced;     // the temporary file's bytes not yet on storage
  } cases[] = {
      {"making the state folder", Before::kNothing, "mkdir", Target::kStateFolder, false, false, false},
      {"making the tool's own state folder", Before::kNothing, "mkdir", Target::kOwnFolder, false, false, false},
      {"making the records folder", Before::kNothing, "mkdir", Target::kRecordsFolder, false, false, false},
      {"creating the temporary file", Before::kNothing, "open", Target::kTemporary, false, false, false},
      {"writing it", Before::kNothing, "pwrite", Target::kTemporary, true, false, false},
      {"syncing it", Before::kNothing, "fsync", Target::kTemporary, true, false, true},
      {"putting it in the record's place", Before::kNothing, "rename", Target::kTemporary, true, false, false},
      {"syncing the records folder", Before::kNothing, "fsync", Target::kRecordsFolder, false, true, false},
      {"creating the temporary file beside a record", Before::kOneRecord, "open", Target::kTemporary, false, false,
       false},
      {"writing it beside a record", Before::kOneRecord, "pwrite", Target::kTemporary, true, false, false},
      {"syncing it beside a record", Before::kOneRecord, "fsync", Target::kTemporary, true, false, true},
      {"putting it in the place of the record", Before::kOneRecord, "rename", Target::kTemporary, true, false, false},
      {"syncing the records folder after the record was replaced", Before::kOneRecord, "fsync",
       Target::kRecordsFolder, false, true, false},
  };
  const fs::path game = dir_ / "game";
  const fs::path state = dir_ / "state";  // XDG_STATE_HOME
  const fs::path records = state / "langswap" / "records";
  const fs::path log = dir_ / "faults.log";
  const std::vector<std::string> args = {"fr", game.string()};
  const Bytes french = swappedFor(2);
  // The folder as `before` says.
  const auto lay = [&](Before before) {
    fs::remove_all(state);
    fs::remove_all(game);
    fs::create_directories(game);
    writeBytes(game / "a.dat", original_);
    if (before == Before::kOneRecord) {
      EXPECT_EQ(runTool({"status", game.string()}, setTool()).status, 0);
    }
    writeBytes(game / "b.dat", original_);
  };
  for (const auto& c : cases) {
    // The call's number, in a run without the fault that logs each call.
    lay(c.before);
    fs::remove(log);
    ASSERT_EQ(runTool(args, setToolWithFaults(state, "", log)).status, 0) << c.name;
    const std::set<std::string> kept = namesIn(records);  // after a save: no temporary file
    const std::vector<Counted> calls = readFaultLog(log);
    std::string temporary;
    for (const Counted& call : calls) {
      if (call.call == "open" && call.what.starts_with(records.string() + "/") && call.what.ends_with(" new")) {
        temporary = call.what.substr(0, call.what.size() - 4);
        break;
      }
    }
    ASSERT_NE(temporary, "") << "no temporary file created in the records folder";
    const std::string target = c.target == Target::kStateFolder    ? state.string()
                               : c.target == Target::kOwnFolder     ? (state / "langswap").string()
                               : c.target == Target::kRecordsFolder ? records.string()
                                                                    : temporary;
    std::optional<int> number;
    for (const Counted& call : calls) {
      if (!number && call.call == c.call && (call.what == target || call.what.starts_with(target + " "))) {
        number = call.number;
      }
    }
    ASSERT_TRUE(number) << c.name << ": no " << c.call << " of " << target;
    // The kill alone; and where its bytes are not on storage yet, a power
    // cut that leaves the temporary file with none or half of them.
    const std::vector<std::string> cuts =
        c.unsynced ? std::vector<std::string>{"", "none", "half"} : std::vector<std::string>{""};
    for (const std::string& cut : cuts) {
      SCOPED_TRACE(c.name + (cut.empty() ? "" : ", then a power cut leaving " + cut + " of its bytes"));
      lay(c.before);
      const std::string fault = c.call + ":" + std::to_string(*number) + "=KILL";
      const Result killed = runTool(args, setToolWithFaults(state, fault, dir_ / "killed.log"));
      EXPECT_EQ(killed.status, 1000 + SIGKILL);
      EXPECT_EQ(killed.out, "");
      EXPECT_EQ(readBytes(game / "a.dat"), original_);
      EXPECT_EQ(readBytes(game / "b.dat"), original_);
      std::vector<std::string> left;  // what a whole save does not keep
      for (const std::string& name : namesIn(records)) {
        if (!kept.contains(name)) left.push_back(name);
      }
      ASSERT_EQ(left.size(), c.leftover ? 1u : 0u) << "temporary files left";
      if (!cut.empty()) {
        const fs::path leftover = records / left.front();
        fs::resize_file(leftover, cut == "none" ? 0 : fs::file_size(leftover) / 2);
      }
      const int met = c.replaced ? 0 : c.before == Before::kNothing ? 2 : 1;
      std::vector<std::string> status = {"2 files, all original."};
      if (met == 2) {
        status.push_back("2 files were met for the first time: the languages they were in then are kept as their "
                         "originals.");
      } else if (met == 1) {
        status.push_back("1 file was met for the first time: the languages it was in then are kept as its original.");
      }
      status.insert(status.end(), {"a.dat: original.", "b.dat: original."});
      expectRun(runTool({"status", game.string()}, setTool()), lines(status), 0);
      expectRun(runTool({"original", game.string()}, setTool()),
                lines({"Both files are original now.", "a.dat: already original.", "b.dat: already original."}), 0);
      EXPECT_EQ(readBytes(game / "a.dat"), original_);
      EXPECT_EQ(readBytes(game / "b.dat"), original_);
      expectRun(runTool(args, setTool()),
                lines({"Both files are French now.", "a.dat: French now.", "b.dat: French now."}), 0);
      EXPECT_EQ(readBytes(game / "a.dat"), french);
      EXPECT_EQ(readBytes(game / "b.dat"), french);
      expectRun(runTool({"original", game.string()}, setTool()),
                lines({"Both files are original now.", "a.dat: original now.", "b.dat: original now."}), 0);
      EXPECT_EQ(readBytes(game / "a.dat"), original_);
      EXPECT_EQ(readBytes(game / "b.dat"), original_);
      EXPECT_EQ(namesIn(records), kept) << "the records folder holds other files than after a whole save";
    }
  }
}

// A power cut after a run of `langswap-set fr` that made the state folders
// keeps of them only those whose names are on storage: a folder that mkdir
// made is lost, with all beneath it, unless its parent folder was synced
// after it. Modelled from the run's calls as strace saw them: whatever it
// would lose is taken away. The record must survive, so that `status` and
// `original` after it take the French files for French and bring them back.
TEST_F(Langswap, APowerCutAfterARunLosesNoFolderOfItsRecord) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const fs::path game = dir_ / "game";
  const fs::path records = dir_ / "state" / "langswap" / "records";
  fs::create_directories(game);
  writeBytes(game / "a.dat", original_);
  writeBytes(game / "b.dat", original_);
  const fs::path trace = dir_ / "trace";
  Options options = traced(trace, "mkdir,mkdirat,fsync");
  options.program = setToolPath();
  expectRun(runTool({"fr", game.string()}, options),
            lines({"Both files are French now.",
                   "2 files were met for the first time: the languages they were in then are kept as their "
                   "originals.",
                   "a.dat: French now.", "b.dat: French now."}),
            0);
  std::vector<std::pair<fs::path, bool>> made;  // each folder made, and whether its parent was synced since
  std::map<std::string, fs::path> folders;      // the descriptors open on folders
  const auto quoted = [](const std::string& text) {
    const std::size_t from = text.find('"') + 1;
    return text.substr(from, text.find('"', from) - from);
  };
  for (const Call& call : readTrace(trace, game / "a.dat")) {
    const std::string result = call.text.substr(call.text.rfind(" = ") + 3);
    if ((call.name == "mkdir" || call.name == "mkdirat") && result == "0") {
      made.emplace_back(quoted(call.text), false);
    } else if (call.name == "openat" && call.text.find("O_DIRECTORY") != std::string::npos &&
               !result.starts_with("-")) {
      folders[result.substr(0, result.find(' '))] = quoted(call.text);
    } else if (call.name == "close") {
      folders.erase(call.text.substr(6, call.text.find(')') - 6));
    } else if (call.name == "fsync" && result == "0") {
      const auto folder = folders.find(call.text.substr(6, call.text.find(')') - 6));
      if (folder == folders.end()) continue;
      for (auto& [path, synced] : made) synced = synced || path.parent_path() == folder->second;
    }
  }
  ASSERT_TRUE(std::any_of(made.begin(), made.end(), [&](const auto& folder) { return folder.first == records; }))
      << "the records folder was not made";
  for (const auto& [path, synced] : made) {
    EXPECT_TRUE(synced) << path << " was made, and its folder not synced after it";
    if (!synced) fs::remove_all(path);
  }
  expectRun(runTool({"status", game.string()}, setTool()),
            lines({"2 files, all French.", "a.dat: French.", "b.dat: French."}), 0);
  expectRun(runTool({"original", game.string()}, setTool()),
            lines({"Both files are original now.", "a.dat: original now.", "b.dat: original now."}), 0);
  EXPECT_EQ(readBytes(game / "a.dat"), original_);
  EXPECT_EQ(readBytes(game / "b.dat"), original_);
}

}  // namespace
}  // namespace langswap::test
