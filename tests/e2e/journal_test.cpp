// The journal beside the file: a run killed anywhere, or whose undo failed,
// leaves a file that the next run puts right, whatever name it reaches the
// file by; the put-right itself; journals that a run may not trust, and
// names at the journal's place that are no journal; a run that cannot make
// a journal goes on without one.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/changes.hpp"
#include "tests/e2e/support.hpp"
#include "testsupport/crc_reference.hpp"
#include "testsupport/reference.hpp"

namespace langswap::test {
namespace {

// What the file holds, named.
std::string stateOf(const Bytes& file, const Bytes& original, const Bytes& swapped) {
  return file == original ? "original" : file == swapped ? "swapped" : "torn";
}

// The next run on a file torn by a run that died (`file`, with `image` and
// `swapped` as one run of `tag` leaves it) puts it right, then swaps it, and
// leaves no journal beside it.
void expectPutRightAndSwapped(const fs::path& file, const std::string& tag, const Bytes& swapped) {
  EXPECT_TRUE(fs::exists(journalOf(file))) << "torn with no journal beside it";
  expectRun(runTool({tag, file.string()}), kDone, 0);
  EXPECT_TRUE(readBytes(file) == swapped) << "not put right and swapped";
  EXPECT_FALSE(fs::exists(journalOf(file)));
}

// Runs the tool under strace, which kills it (SIGKILL, which no program can
// hold) on the entry of the `number`th call of `name`.
Options killedAt(const std::string& name, int number) {
  Options options;
  options.wrapper = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                     "inject=" + name + ":signal=KILL:when=" + std::to_string(number)};
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  return options;
}

// A run killed on the entry of each of its system calls in turn, up to the
// one that prints its line (after it, a coverage build writes its data files,
// which a kill would leave broken), then one more run of the same tag: the
// file ends as one or two whole runs leave it, never torn, and no journal
// stays beside it. Prints the kill points from the file's opening on.
TEST_F(Langswap, NoKillLeavesAFileThatTheNextRunDoesNotPutRight) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Bytes swapped = swappedFor(2);
  const fs::path trace = dir_ / "calls.trace";
  Options everything;
  everything.wrapper = {"strace", "-qq", "-o", trace.string(), "-e", "trace=all"};
  everything.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  expectRun(runTool({"fr", file_.string()}, everything), kDone, 0);
  const std::vector<Call> calls = readTrace(trace, file_);
  ASSERT_GT(calls.size(), 20u);
  bool opened = false;
  bool printed = false;
  std::string table;
  int torn = 0;
  for (const Call& call : calls) {
    if (call.name == "execve") continue;  // strace's own start of the tool
    if (printed) break;
    SCOPED_TRACE(call.text);
    writeBytes(file_, original_);
    const Result killed = runTool({"fr", file_.string()}, killedAt(call.name, call.number));
    ASSERT_EQ(killed.status, 1000 + SIGKILL) << "the run was not killed";
    const std::string state = stateOf(readBytes(file_), original_, swapped);
    const bool journal = fs::exists(journalOf(file_));
    if (state == "torn") {
      ++torn;
      EXPECT_TRUE(journal) << "torn with no journal beside it";
    }
    expectRun(runTool({"fr", file_.string()}), kDone, 0);
    // Put right, a torn file is as it was; then the run swaps it.
    const Bytes& expected = state == "swapped" ? original_ : swapped;
    const Bytes after = readBytes(file_);
    EXPECT_TRUE(after == expected) << "killed: " << state << ", then " << stateOf(after, original_, swapped);
    EXPECT_FALSE(fs::exists(journalOf(file_))) << "a journal was left";
    opened = opened || call.text.find(file_.string()) != std::string::npos;
    printed = call.text.find("Done!") != std::string::npos;
    if (opened) {
      std::string killedAt = call.name + " #" + std::to_string(call.number);
      killedAt.resize(std::max<std::size_t>(killedAt.size(), 20), ' ');
      table += "  " + killedAt + call.text.substr(0, 44) + "\n      the file " + state +
               (journal ? ", its journal beside it" : "") + "; the next run: " +
               stateOf(after, original_, swapped) + "\n";
    }
  }
  EXPECT_GT(torn, 0) << "no kill fell between the writes";
  std::printf("Killed on the entry of each call, then run again:\n%s", table.c_str());
}

// langswap-set ko on a French file brings it to Korean in one run of the
// file cycle: one journal made (its folder's batch journal), and three syncs, the journal's, its
// folder's and the file's, where two switches took six; its writes are the
// heads of blocks 0, 2 and 8.
TEST_F(Langswap, ThePlayersChangeALanguageAtOneSyncOfTheFile) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  ASSERT_EQ(runTool({"fr", file_.string()}, setTool()).status, 0);
  const fs::path trace = dir_ / "trace";
  Options options = traced(trace, "pwrite64,fsync");
  options.program = setToolPath();
  expectRun(runTool({"ko", file_.string()}, options), lines({"The file is Korean now.", "text.dat: Korean now."}), 0);
  EXPECT_EQ(readBytes(file_), swappedFor(8));
  const std::vector<Call> calls = readTrace(trace, file_);
  const auto count = [&calls](const std::string& name, const std::string& text) {
    return std::count_if(calls.begin(), calls.end(), [&](const Call& call) {
      return call.name == name && call.text.find(text) != std::string::npos;
    });
  };
  EXPECT_EQ(count("openat", batchJournalOf(file_).string() + "\", O_RDWR|O_CREAT"), 1);
  EXPECT_EQ(count("openat", journalOf(file_).string() + "\", O_RDWR|O_CREAT"), 0);
  EXPECT_EQ(fileCalls(calls, "fsync").size(), 1u);
  EXPECT_EQ(count("fsync", ""), 3);
  std::vector<std::string> writes;
  for (const Call& call : fileCalls(calls, "pwrite64")) {
    const std::size_t close = call.text.rfind(')');
    const std::size_t comma = call.text.rfind(", ", close);
    writes.push_back(call.text.substr(comma + 2, close - comma - 2));
  }
  const auto at = [this](std::uint32_t k) { return std::to_string(blockStart(blocks_, k)); };
  EXPECT_EQ(writes, (std::vector<std::string>{at(0), at(2), at(8)}));
}

// langswap-set ko on a French file killed just before each of its calls on
// the test's folder in turn (the file, its journal, the folder, the record;
// the fault library kills it, as its calls are numbered alike in every run):
// the file is French or Korean, or torn with its folder's batch journal. Then the
// next langswap-set ko makes it Korean, and the console tool, on a copy of
// the file and its journal, puts it right to one of the two and then
// switches it; neither leaves a journal.
TEST_F(Langswap, NoKillOfThePlayersChangeLeavesAFileThatTheNextRunDoesNotPutRight) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  ASSERT_EQ(runTool({"fr", file_.string()}, setTool()).status, 0);
  const Bytes french = readBytes(file_);
  ASSERT_EQ(french, swappedFor(2));
  const Bytes korean = swappedFor(8);
  // The calls on the folder, and on the file's descriptors (a stream's too).
  const auto killing = [this](const std::string& faults, const fs::path& log) {
    Options options = setToolWithFaults(dir_, faults, log);
    options.environment.emplace_back("LANGSWAP_FAULT_FILE", file_.string());
    return options;
  };
  const fs::path log = dir_ / "calls.log";
  expectRun(runTool({"ko", file_.string()}, killing("", log)),
            lines({"The file is Korean now.", "text.dat: Korean now."}), 0);
  const std::vector<Counted> calls = readFaultLog(log);
  ASSERT_GT(calls.size(), 20u);
  const fs::path copies = dir_ / "copies";
  fs::create_directory(copies);
  const fs::path copy = copies / "text.dat";
  const auto named = [&](const Bytes& bytes) {
    return bytes == french ? "French" : bytes == korean ? "Korean" : "torn";
  };
  // What the console's ko makes of `image`: the flags at the heads of blocks
  // 0 and 8 exchanged.
  const auto switched = [this](const Bytes& image) {
    const std::uint32_t eight = blockStart(blocks_, 8);
    Flag zero{};
    Flag other{};
    std::copy_n(image.begin() + kChainStart, kFlagSize, zero.begin());
    std::copy_n(image.begin() + eight, kFlagSize, other.begin());
    return withFlag(withFlag(image, kChainStart, other), eight, zero);
  };
  int torn = 0;
  for (const Counted& call : calls) {
    const std::string fault = call.call + ":" + std::to_string(call.number) + "=KILL";
    SCOPED_TRACE(fault + " (" + call.what + ")");
    writeBytes(file_, french);
    const Result killed = runTool({"ko", file_.string()}, killing(fault, dir_ / "killed.log"));
    ASSERT_EQ(killed.status, 1000 + SIGKILL) << "the run was not killed";
    const Bytes left = readBytes(file_);
    const std::string state = named(left);
    const bool journal = fs::exists(batchJournalOf(file_));
    EXPECT_FALSE(fs::exists(journalOf(file_))) << "a file's own journal for a file of the batch";
    if (state == "torn") {
      ++torn;
      EXPECT_TRUE(journal) << "torn with no journal beside it";
    }
    fs::remove(batchJournalOf(copy));
    fs::copy_file(file_, copy, fs::copy_options::overwrite_existing);
    if (journal) fs::copy_file(batchJournalOf(file_), batchJournalOf(copy));
    const Result again = runTool({"ko", file_.string()}, setTool());
    EXPECT_EQ(again.status, 0) << "killed: " << state << "\n" << again.out;
    EXPECT_EQ(named(readBytes(file_)), std::string("Korean")) << "killed: " << state;
    EXPECT_FALSE(fs::exists(batchJournalOf(file_))) << "a journal was left";
    expectRun(runTool({"ko", copy.string()}), kDone, 0);
    const Bytes console = readBytes(copy);
    EXPECT_TRUE(console == switched(french) || console == switched(korean))
        << "killed: " << state << ", the console's run then left neither French nor Korean switched";
    if (state != "torn") {
      EXPECT_TRUE(console == switched(left));
    }
    EXPECT_FALSE(fs::exists(batchJournalOf(copy))) << "a journal was left";
  }
  EXPECT_GT(torn, 0) << "no kill fell between the writes";
}

// langswap-set fr on a game of six original files in two folders, one of
// them with a second name outside the game, killed just before each of its
// calls on the game in turn (the fault library kills it): every file is
// original or French, or torn with its folder's batch journal (the file of
// two names with its own journal instead). Then, each on a copy of the game
// as the kill left it, the next langswap-set fr makes every file French; the
// console tool, through a link to the copy's folders, puts each file right
// to one of the two and switches it; langswap-set original makes every one
// original; and on the game itself the console tool through the second name
// puts that file right. None leaves a journal.
TEST_F(Langswap, NoKillOfABatchLeavesAFileThatTheNextRunDoesNotPutRight) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const Bytes french = swappedFor(2);
  const fs::path game = dir_ / "game";
  const std::vector<fs::path> files = {"one/a.dat", "one/b.dat", "one/c.dat", "two/d.dat", "two/e.dat", "two/f.dat"};
  const fs::path linked = dir_ / "elsewhere" / "c.dat";  // a second name of one/c.dat
  fs::create_directories(game / "one");
  fs::create_directories(game / "two");
  fs::create_directories(linked.parent_path());
  const auto reset = [&](const fs::path& root) {
    for (const fs::path& file : files) writeBytes(root / file, original_);
    for (const char* folder : {"one", "two"}) fs::remove(batchJournalOf(root / folder / "x"));
  };
  reset(game);
  fs::create_hard_link(game / "one/c.dat", linked);
  // The originals recorded first, so that each run below is the switch alone.
  ASSERT_EQ(runTool({"status", game.string()}, setTool()).status, 0);
  const fs::path log = dir_ / "calls.log";
  ASSERT_EQ(runTool({"fr", game.string()}, setToolWithFaults(game, "", log)).status, 0);
  for (const fs::path& file : files) ASSERT_EQ(readBytes(game / file), french) << file;
  const std::vector<Counted> calls = readFaultLog(log);
  ASSERT_GT(calls.size(), 60u);
  const auto named = [&](const Bytes& bytes) {
    return bytes == original_ ? "original" : bytes == french ? "French" : "torn";
  };
  const auto noJournals = [&](const fs::path& root) {
    for (const fs::path& file : files) {
      EXPECT_FALSE(fs::exists(batchJournalOf(root / file))) << "a batch journal was left in " << root.filename();
      EXPECT_FALSE(fs::exists(journalOf(root / file))) << "a journal was left beside " << file;
    }
  };
  int torn = 0;
  int tornTogether = 0;
  for (const Counted& call : calls) {
    const std::string fault = call.call + ":" + std::to_string(call.number) + "=KILL";
    SCOPED_TRACE(fault + " (" + call.what + ")");
    reset(game);
    const Result killed = runTool({"fr", game.string()}, setToolWithFaults(game, fault, dir_ / "killed.log"));
    ASSERT_EQ(killed.status, 1000 + SIGKILL) << "the run was not killed";
    std::vector<std::string> left;
    for (const fs::path& file : files) {
      left.push_back(named(readBytes(game / file)));
      if (left.back() != "torn") continue;
      ++torn;
      if (file.filename() == "c.dat") {
        EXPECT_TRUE(fs::exists(journalOf(game / file))) << "torn with no journal beside it";
      } else {
        ++tornTogether;
        EXPECT_TRUE(fs::exists(batchJournalOf(game / file))) << file << " torn with no batch journal";
      }
    }
    // The copies, each as the kill left the game, journals and all.
    std::vector<fs::path> copies;
    for (const char* copy : {"set", "console", "back"}) {
      copies.push_back(dir_ / copy);
      fs::remove_all(copies.back());
      fs::copy(game, copies.back(), fs::copy_options::recursive);
    }
    const Result set = runTool({"fr", copies[0].string()}, setTool());
    EXPECT_EQ(set.status, 0) << set.out;
    for (const fs::path& file : files) EXPECT_EQ(named(readBytes(copies[0] / file)), std::string("French")) << file;
    noJournals(copies[0]);
    const fs::path link = dir_ / "link";
    fs::remove(link);
    fs::create_directory_symlink(copies[1], link);
    for (std::size_t i = 0; i < files.size(); ++i) {
      expectRun(runTool({"fr", (link / files[i]).string()}), kDone, 0);
      // Put right (by this run, or by the run on a file before it in its
      // folder), then switched.
      const std::string now = named(readBytes(copies[1] / files[i]));
      EXPECT_TRUE(now == "original" || now == "French") << files[i];
      if (left[i] != "torn") {
        EXPECT_EQ(now, left[i] == "original" ? "French" : "original") << files[i];
      } else {
        EXPECT_EQ(now, "French") << files[i] << ": torn, not put right to its original";
      }
    }
    noJournals(copies[1]);
    const Result back = runTool({"original", copies[2].string()}, setTool());
    EXPECT_EQ(back.status, 0) << back.out;
    for (const fs::path& file : files) EXPECT_EQ(named(readBytes(copies[2] / file)), std::string("original")) << file;
    noJournals(copies[2]);
    expectRun(runTool({"fr", linked.string()}), kDone, 0);
    EXPECT_EQ(named(readBytes(linked)), left[2] == "French" ? std::string("original") : std::string("French"));
  }
  EXPECT_GT(tornTogether, 0) << "no kill fell between the writes of the batch";
  EXPECT_GT(torn, tornTogether) << "no kill fell between the writes of the file of two names";
}

// A power cut at any point of langswap-set fr on the game of the test above
// keeps only what was synced: of each file, its writes up to its last sync,
// and any of those after it (the disk may keep them in any order); of each
// journal, its name once its folder was synced after it was made, its bytes
// once it was synced, and its removal once its folder was synced after it
// (else it may come back). Modelled from the run's calls as the fault
// library numbers them, each journal's bytes taken by a kill just before its
// removal. Every state so modelled, at each point, is put right by the
// console tool on each file through a link to the folder, as the kill test
// asks.
TEST_F(Langswap, NoPowerCutOfABatchLeavesAFileThatTheNextRunDoesNotPutRight) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const Bytes french = swappedFor(2);
  const fs::path game = dir_ / "game";
  const std::vector<std::string> files = {"one/a.dat", "one/b.dat", "one/c.dat", "two/d.dat", "two/e.dat", "two/f.dat"};
  const fs::path linked = dir_ / "elsewhere" / "c.dat";
  fs::create_directories(game / "one");
  fs::create_directories(game / "two");
  fs::create_directories(linked.parent_path());
  for (const std::string& file : files) writeBytes(game / file, original_);
  fs::create_hard_link(game / "one/c.dat", linked);
  ASSERT_EQ(runTool({"status", game.string()}, setTool()).status, 0);
  const fs::path log = dir_ / "calls.log";
  ASSERT_EQ(runTool({"fr", game.string()}, setToolWithFaults(game, "", log)).status, 0);
  const std::vector<Counted> calls = readFaultLog(log);
  // Each journal's bytes, by the number of the unlink that removes it.
  std::map<int, Bytes> removed;
  for (const Counted& call : calls) {
    if (call.call != "unlink") continue;
    for (const std::string& file : files) writeBytes(game / file, original_);
    const std::string fault = "unlink:" + std::to_string(call.number) + "=KILL";
    ASSERT_EQ(runTool({"fr", game.string()}, setToolWithFaults(game, fault, dir_ / "killed.log")).status,
              1000 + SIGKILL);
    removed[call.number] = readBytes(call.what);
    ASSERT_FALSE(removed[call.number].empty()) << call.what;
    for (const char* folder : {"one", "two"}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(game / folder)) {
        if (entry.path().filename().string().starts_with(".")) fs::remove(entry.path());
      }
    }
  }
  // The heads that fr writes, in the order a run writes them.
  const std::vector<std::uint32_t> heads = {kChainStart, blockStart(blocks_, 2)};
  struct Journal {
    Bytes bytes;         // what it will hold, whole
    bool made = false;   // its name made, and not removed since
    bool named = false;  // its name on storage
    bool synced = false; // its bytes on storage
    bool gone = false;   // removed, its folder not synced since: it may come back
  };
  struct Text {
    Bytes stored;               // on storage
    std::vector<std::size_t> pending;  // the heads written since its last sync
  };
  std::map<std::string, Text> texts;
  for (const std::string& file : files) texts[(game / file).string()] = {original_, {}};
  std::map<std::string, Journal> journals;
  std::map<std::string, std::size_t> writes;  // each text file's writes so far
  std::set<std::string> seen;
  int states = 0;
  const fs::path copy = dir_ / "cut";
  const fs::path link = dir_ / "link";
  fs::create_directory_symlink(copy, link);
  const auto named = [&](const Bytes& bytes) {
    return bytes == original_ ? "original" : bytes == french ? "French" : "torn";
  };
  const auto check = [&](const std::map<std::string, Bytes>& disk, const std::string& at) {
    std::string key;
    for (const auto& [path, bytes] : disk) key += path + "=" + std::to_string(referenceCrc32(bytes.data(), bytes.size())) + ";";
    if (!seen.insert(key).second) return;
    ++states;
    SCOPED_TRACE("a power cut after " + at + ": " + key);
    fs::remove_all(copy);
    for (const char* folder : {"one", "two"}) fs::create_directories(copy / folder);
    std::map<std::string, std::string> left;
    for (const auto& [path, bytes] : disk) {
      const fs::path relative = fs::relative(path, game);
      writeBytes(copy / relative, bytes);
      left[relative.string()] = named(bytes);
    }
    for (const std::string& file : files) {
      expectRun(runTool({"fr", (link / file).string()}), kDone, 0);
      const std::string now = named(readBytes(copy / file));
      if (left[file] == "torn") {
        EXPECT_EQ(now, "French") << file << ": torn, not put right to its original";
      } else {
        EXPECT_EQ(now, left[file] == "original" ? "French" : "original") << file;
      }
    }
    // A run on a file that a batch journal does not name leaves it to the
    // files it names; once each has had its run, none stays.
    for (const std::string& file : files) {
      EXPECT_FALSE(fs::exists(journalOf(copy / file))) << file;
      EXPECT_FALSE(fs::exists(batchJournalOf(copy / file))) << file;
    }
  };
  // Every state that a power cut after the calls so far may leave.
  const auto cut = [&](const std::string& at) {
    std::vector<std::map<std::string, Bytes>> disks(1);
    for (const auto& [path, text] : texts) {
      std::vector<std::map<std::string, Bytes>> more;
      for (std::size_t kept = 0; kept < (std::size_t{1} << text.pending.size()); ++kept) {
        Bytes bytes = text.stored;
        for (std::size_t j = 0; j < text.pending.size(); ++j) {
          if ((kept >> j & 1) == 0) continue;
          const std::uint32_t head = heads[text.pending[j]];
          std::copy_n(french.begin() + head, kFlagSize, bytes.begin() + head);
        }
        for (auto disk : disks) {
          disk[path] = bytes;
          more.push_back(std::move(disk));
        }
      }
      disks = std::move(more);
    }
    for (const auto& [path, journal] : journals) {
      const bool may = (journal.made && !journal.named) || journal.gone;
      const bool must = journal.made && journal.named;
      if (!may && !must) continue;
      std::vector<std::map<std::string, Bytes>> more;
      for (auto disk : disks) {
        if (may) more.push_back(disk);
        disk[path] = journal.synced ? journal.bytes : Bytes{};
        more.push_back(std::move(disk));
      }
      disks = std::move(more);
    }
    for (const auto& disk : disks) check(disk, at);
  };
  cut("nothing");
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Counted& call = calls[i];
    const std::string& path = call.what;
    const bool hidden = fs::path(path).filename().string().starts_with(".");
    if (call.call == "open" && path.ends_with(" new")) {
      const std::string made = path.substr(0, path.size() - 4);
      Journal& journal = journals[made];
      // Its bytes: those of the next removal of that name.
      for (std::size_t j = i + 1; j < calls.size(); ++j) {
        if (calls[j].call == "unlink" && calls[j].what == made) {
          journal = {removed.at(calls[j].number), true, false, false, false};
          break;
        }
      }
    } else if (call.call == "pwrite" && texts.contains(path)) {
      texts[path].pending.push_back(writes[path]++ % heads.size());
    } else if (call.call == "fsync" && texts.contains(path)) {
      Text& text = texts[path];
      for (const std::size_t j : text.pending) {
        std::copy_n(french.begin() + heads[j], kFlagSize, text.stored.begin() + heads[j]);
      }
      text.pending.clear();
    } else if (call.call == "fsync" && hidden && journals.contains(path)) {
      journals[path].synced = true;
    } else if (call.call == "fsync" && fs::is_directory(path)) {
      for (auto& [name, journal] : journals) {
        if (fs::path(name).parent_path() != fs::path(path)) continue;
        journal.named = journal.made;
        journal.gone = false;
      }
    } else if (call.call == "unlink" && journals.contains(path)) {
      Journal& journal = journals[path];
      journal.gone = journal.named;
      journal.made = false;
      journal.named = false;
    } else {
      continue;
    }
    cut(call.call + ":" + std::to_string(call.number) + " (" + path + ")");
  }
  EXPECT_GT(states, 10);
  std::printf("%d states that a power cut may leave, each put right\n", states);
}

// A batch killed between the two writes of the second of the two files of
// one journal leaves that file torn and the other untouched; the console's
// run on the untouched one puts the torn one right first. Where that
// fails (a write, then the sync, fails on the torn file), the run ends with
// -9 (-5 where the journal or the torn file cannot be read, -7 with no
// descriptor left to open it), changes its own file no more, and keeps the
// journal; the next run puts the torn file right and switches its own.
TEST_F(Langswap, ABatchPutRightThatFailsKeepsTheBatchJournal) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  const std::vector<std::string> names = {"d.dat", "e.dat", "f.dat"};
  const auto reset = [&] {
    for (const std::string& name : names) writeBytes(game / name, original_);
  };
  reset();
  ASSERT_EQ(runTool({"status", game.string()}, setTool()).status, 0);
  const fs::path log = dir_ / "calls.log";
  ASSERT_EQ(runTool({"fr", game.string()}, setToolWithFaults(game, "", log)).status, 0);
  reset();
  // e.dat's second write: the pieces are d.dat alone, then e.dat and f.dat.
  std::vector<int> writes;
  for (const Counted& call : readFaultLog(log)) {
    if (call.call == "pwrite" && call.what == (game / "e.dat").string()) writes.push_back(call.number);
  }
  ASSERT_EQ(writes.size(), 2u);
  const std::string kill = "pwrite:" + std::to_string(writes[1]) + "=KILL";
  ASSERT_EQ(runTool({"fr", game.string()}, setToolWithFaults(game, kill, dir_ / "killed.log")).status, 1000 + SIGKILL);
  const Bytes torn = readBytes(game / "e.dat");
  ASSERT_TRUE(torn != original_ && torn != swappedFor(2));
  ASSERT_EQ(readBytes(game / "f.dat"), original_);
  ASSERT_TRUE(fs::exists(batchJournalOf(game / "f.dat")));
  // A read of the journal (its first bytes, then the whole) or of e.dat's
  // span that fails: -5, with e.dat as torn as it was.
  const struct {
    fs::path file;
    const char* fault;
    const std::string& out;
    int status;
  } faults[] = {
      {game / "e.dat", "pread:1=EIO", kUnableToRead, 251},
      {batchJournalOf(game / "f.dat"), "pread:1=EIO", kUnableToRead, 251},
      {batchJournalOf(game / "f.dat"), "pread:2=EIO", kUnableToRead, 251},
      {game / "e.dat", "pwrite:1=EIO", kUnableToRestore, 247},
      {game / "e.dat", "fsync:1=EIO", kUnableToRestore, 247},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.file.filename().string() + ": " + f.fault);
    expectRun(runTool({"fr", (game / "f.dat").string()}, withFaults(f.file, f.fault)), f.out, f.status);
    if (f.status == 251) {
      EXPECT_EQ(readBytes(game / "e.dat"), torn);
    }
    EXPECT_EQ(readBytes(game / "f.dat"), original_);
    EXPECT_TRUE(fs::exists(batchJournalOf(game / "f.dat")));
  }
  // No descriptor left for e.dat (the standard streams, f.dat and the
  // journal take the five): -7, e.dat as it was.
  const Bytes before = readBytes(game / "e.dat");
  expectRun(runTool({"fr", (game / "f.dat").string()}, underLimit(RLIMIT_NOFILE, 5)), kUnableToWrite, 249);
  EXPECT_EQ(readBytes(game / "e.dat"), before);
  EXPECT_EQ(readBytes(game / "f.dat"), original_);
  EXPECT_TRUE(fs::exists(batchJournalOf(game / "f.dat")));
  expectRun(runTool({"fr", (game / "f.dat").string()}), kDone, 0);
  EXPECT_EQ(readBytes(game / "e.dat"), original_);
  EXPECT_EQ(readBytes(game / "f.dat"), swappedFor(2));
  EXPECT_FALSE(fs::exists(batchJournalOf(game / "f.dat")));
}

// Where the batch journal cannot be made (another file at its name, or a
// disk that takes no more), each file goes by its own run and its own
// journal: every file switched, no journal left, and the file at the name
// as it was.
TEST_F(Langswap, ThePlayersGoFileByFileWhereNoBatchJournalCanBeMade) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat"};
  const Bytes notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "its name taken" : "its write finds no room");
    fs::remove_all(dir_ / "state");
    for (const std::string& name : names) writeBytes(game / name, original_);
    if (taken) writeBytes(batchJournalOf(game / "a.dat"), notes);
    const fs::path log = dir_ / (taken ? "taken.log" : "full.log");
    // The first write beneath the game is the first piece's journal's.
    const Result set = runTool({"fr", game.string()}, setToolWithFaults(game, taken ? "" : "pwrite:1=ENOSPC", log));
    EXPECT_EQ(set.status, 0) << set.out;
    for (const std::string& name : names) {
      EXPECT_EQ(readBytes(game / name), swappedFor(2)) << name;
      EXPECT_FALSE(fs::exists(journalOf(game / name))) << name;
    }
    const std::vector<Counted> calls = readFaultLog(log);
    const auto made = [&](const fs::path& journal) {
      return std::count_if(calls.begin(), calls.end(), [&](const Counted& call) {
        return call.call == "open" && call.what == journal.string() + " new";
      });
    };
    EXPECT_EQ(made(journalOf(game / "a.dat")), 1) << "a.dat did not go by its own journal";
    EXPECT_EQ(made(journalOf(game / "b.dat")), taken ? 1 : 0);
    if (taken) {
      EXPECT_EQ(readBytes(batchJournalOf(game / "a.dat")), notes);
      fs::remove(batchJournalOf(game / "a.dat"));
    } else {
      EXPECT_FALSE(fs::exists(batchJournalOf(game / "a.dat")));
    }
  }
}

// Copies of the flags, each written apart: forty (42 writes); 2,000, past
// the 1,024 that a run once recorded one by one, now each a span of the
// journal; and past the record, whose last span runs on over the rest.
// Killed before the 2nd write, one among them and the last, the run leaves
// the file torn and its journal, and the next run puts the file right and
// then swaps it. The fault library kills it (strace numbers no call past
// 65,535), and strace counts the writes.
TEST_F(Langswap, AKillAmongManyWritesIsPutRight) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const struct {
    std::size_t copies;
    std::size_t writes;  // on the file
    std::vector<std::size_t> killedAt;
  } cases[] = {
      {40, 42, {2, 20, 42}},
      {2'000, 2'002, {2, 1'025, 2'002}},
      {kRecordedWrites + 100, kRecordedWrites, {kRecordedWrites}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    const Bytes image = buildImage(blocks_, alternatingCopies(blocks_, c.copies));
    ASSERT_EQ(referenceWrites(image, 1).size(), c.copies + 2);
    Bytes swapped = image;
    ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 1));
    writeBytes(file_, image);
    const fs::path trace = dir_ / "writes.trace";
    ASSERT_EQ(runTool({"en-US", file_.string()}, traced(trace, "pwrite64")).status, 0);
    ASSERT_EQ(fileCalls(readTrace(trace, file_), "pwrite64").size(), c.writes);
    for (const std::size_t nth : c.killedAt) {
      SCOPED_TRACE(nth);
      writeBytes(file_, image);
      EXPECT_EQ(runTool({"en-US", file_.string()}, withFaults(file_, "pwrite:" + std::to_string(nth) + "=KILL"))
                    .status,
                1000 + SIGKILL);
      EXPECT_EQ(stateOf(readBytes(file_), image, swapped), "torn");
      expectPutRightAndSwapped(file_, "en-US", swapped);
    }
  }
}

// A journal that the release before this one left beside a file of 2,000
// copies of the flags, written here byte by byte as its writer wrote it:
// 1,024 spans, the last running on from the 1,024th flag over all the rest,
// with their original bytes, then their new ones, then the CRC-32. Killed
// with 1,000 flags written (within the spans one by one) or 1,500 (within
// the last span), the file is put right by it, then swapped.
TEST_F(Langswap, AJournalOfTheReleaseBeforeIsObeyed) {
  const Bytes image = buildImage(blocks_, alternatingCopies(blocks_, 2'000));
  const std::vector<std::uint32_t> writes = referenceWrites(image, 1);
  ASSERT_EQ(writes.size(), 2'002u);
  Bytes swapped = image;
  ASSERT_TRUE(referenceSwapFlags(swapped.data(), static_cast<std::uint32_t>(swapped.size()), 1));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // offset, size
  for (std::size_t i = 0; i < 1'023; ++i) spans.emplace_back(writes[i], kFlagSize);
  spans.emplace_back(writes[1'023], writes.back() + kFlagSize - writes[1'023]);
  Bytes journal;
  const auto number = [&journal](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) journal.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  const std::string magic = "LSJRNL01";
  journal.insert(journal.end(), magic.begin(), magic.end());
  number(static_cast<std::uint32_t>(image.size()));
  number(static_cast<std::uint32_t>(spans.size()));
  for (const auto& span : spans) {
    number(span.first);
    number(span.second);
  }
  for (const Bytes* bytes : {&image, static_cast<const Bytes*>(&swapped)}) {
    for (const auto& span : spans) {
      journal.insert(journal.end(), bytes->begin() + span.first, bytes->begin() + span.first + span.second);
    }
  }
  number(referenceCrc32(journal.data(), journal.size()));
  for (const std::size_t written : {1'000u, 1'500u}) {
    SCOPED_TRACE(written);
    Bytes torn = image;
    for (std::size_t i = 0; i < written; ++i) {
      std::copy_n(swapped.begin() + writes[i], kFlagSize, torn.begin() + writes[i]);
    }
    writeBytes(file_, torn);
    writeBytes(journalOf(file_), journal);
    expectPutRightAndSwapped(file_, "en-US", swapped);
  }
}

// The journal is whole and on storage, its name too, before the first byte
// of the file is written; it goes once the file's bytes are synced.
TEST_F(Langswap, SyncsTheJournalAndItsFolderBeforeTheFirstWrite) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const fs::path trace = dir_ / "trace";
  expectRun(runTool({"fr", file_.string()}, traced(trace, "pwrite64,fsync,unlink,write,writev")), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
  const std::vector<Call> calls = readTrace(trace, file_);
  const auto resultOf = [](const Call& call) { return call.text.substr(call.text.rfind(" = ") + 3); };
  const auto onFd = [](const Call& call, const std::string& fd) {
    return call.text.starts_with(call.name + "(" + fd + ",") || call.text.starts_with(call.name + "(" + fd + ")");
  };
  std::string journalFd = "?";
  std::string folderFd = "?";
  std::ptrdiff_t journalWritten = -1, journalSynced = -1, folderSynced = -1, firstWrite = -1,
                 fileSynced = -1, removed = -1, done = -1;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const auto at = static_cast<std::ptrdiff_t>(i);
    if (call.name == "openat" && call.text.find(journalOf(file_).string() + "\", O_RDWR|O_CREAT") != std::string::npos) {
      journalFd = resultOf(call);
    } else if (call.name == "openat" && call.text.find("\"" + dir_.string() + "\", O_RDONLY") != std::string::npos) {
      folderFd = resultOf(call);
    } else if (call.name == "pwrite64" && onFd(call, journalFd) && journalWritten < 0) {
      journalWritten = at;
    } else if (call.name == "fsync" && onFd(call, journalFd) && journalSynced < 0) {
      journalSynced = at;
    } else if (call.name == "fsync" && onFd(call, folderFd) && folderSynced < 0) {
      folderSynced = at;
      folderFd = "?";
    } else if (call.onFile && call.name == "pwrite64" && firstWrite < 0) {
      firstWrite = at;
    } else if (call.onFile && call.name == "fsync") {
      fileSynced = at;
    } else if (call.name == "unlink" && call.text.find(journalOf(file_).string()) != std::string::npos) {
      removed = at;
    } else if ((call.name == "write" || call.name == "writev") &&
               call.text.find("Done!") != std::string::npos) {
      done = at;
    }
    if (call.name == "close" && onFd(call, journalFd)) journalFd = "?";
  }
  EXPECT_GE(journalWritten, 0) << "no journal written";
  EXPECT_LT(journalWritten, journalSynced);
  EXPECT_LT(journalSynced, firstWrite) << "the journal was not synced before the first write";
  EXPECT_GE(folderSynced, 0) << "the folder was not synced";
  EXPECT_LT(folderSynced, firstWrite) << "the folder was not synced before the first write";
  EXPECT_LT(firstWrite, fileSynced);
  EXPECT_LT(fileSynced, removed) << "the journal went before the file's sync";
  EXPECT_LT(removed, done);
}

// An undo that fails (-9) leaves the journal, the one record of the file's
// bytes: the next run puts the file right.
TEST_F(Langswap, AFailedUndoLeavesTheJournalForTheNextRun) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const Blocks blocks = farBlocks(10'000);
  const Bytes image = buildImage(blocks);
  const Bytes swapped = swapHeads(image, blocks, 9);
  const std::string when = whenOnFile(dir_, image, "zh-Hant", "pwrite64", 2, 3);
  ASSERT_NE(when, "");
  writeBytes(file_, image);
  expectRun(runTool({"zh-Hant", file_.string()},
                    traced(dir_ / "trace", "pwrite64", {"-e", "inject=pwrite64:error=EIO:when=" + when})),
            kUnableToRestore, 247);
  EXPECT_EQ(stateOf(readBytes(file_), image, swapped), "torn");
  expectPutRightAndSwapped(file_, "zh-Hant", swapped);
}

// Where the journal cannot be written whole and synced, the run goes on
// without it, leaves nothing of it, and swaps the file as before.
TEST_F(Langswap, GoesOnWithoutAJournalThatCannotBeWritten) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const struct {
    std::string name;
    std::string call;
    int number;  // among the run's calls of its name: the journal's come first
    std::string fault;
  } cases[] = {
      {"the journal's write", "pwrite64", 1, "error=ENOSPC"},
      {"the journal's sync", "fsync", 1, "error=EIO"},
      {"the folder's sync", "fsync", 2, "error=EINVAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file_, original_);
    expectRun(runTool({"fr", file_.string()},
                      traced(dir_ / "trace", c.call,
                             {"-e", "inject=" + c.call + ":" + c.fault + ":when=" + std::to_string(c.number)})),
              kDone, 0);
    const std::vector<Call> calls = readTrace(dir_ / "trace", file_);
    const auto faulted = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
      return call.name == c.call && call.number == c.number;
    });
    ASSERT_NE(faulted, calls.end());
    EXPECT_FALSE(faulted->onFile) << faulted->text;
    EXPECT_NE(faulted->text.find("(INJECTED)"), std::string::npos);
    EXPECT_EQ(readBytes(file_), swappedFor(2));
    EXPECT_FALSE(fs::exists(journalOf(file_)));
  }
}

// A name so long that the journal's, 18 characters longer, is more than the
// file system takes: the run swaps the file, without a journal.
TEST_F(Langswap, GoesOnWithoutAJournalWhereItsNameIsTooLong) {
  const fs::path file = dir_ / (std::string(250, 'n') + ".dat");
  writeBytes(file, original_);
  expectRun(runTool({"fr", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), swappedFor(2));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
      << "something beside the file and text.dat";
}

// A folder in which no file can be made while its files can be written (an
// immutable folder: root can write anywhere else): the run swaps the file,
// without a journal.
TEST_F(Langswap, GoesOnWithoutAJournalWhereTheFolderTakesNoNewFile) {
  if (windows()) GTEST_SKIP() << "an ext4 folder's attribute";
  const Mount disk(dir_, "ext4", "16M", "");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path folder = disk.point() / "text";
  fs::create_directory(folder);
  const fs::path file = folder / "text.dat";
  writeBytes(file, original_);
  ASSERT_EQ(std::system(("chattr +i '" + folder.string() + "'").c_str()), 0);
  const int probe = open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_LT(probe, 0) << "a file could be made in the folder";
  if (probe >= 0) close(probe);
  expectRun(runTool({"fr", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), swappedFor(2));
  EXPECT_FALSE(fs::exists(journalOf(file)));
  expectRun(runTool({"fr", file.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file), original_);
  ASSERT_EQ(std::system(("chattr -i '" + folder.string() + "'").c_str()), 0);
}

// The file torn by a run killed between its two flag writes, through the
// fault library: block 0's flag written, block 2's not, the journal beside it.
Bytes tearByAKill(const fs::path& file, const fs::path& name, const Bytes& original, const Bytes& swapped) {
  writeBytes(file, original);
  const Result killed = runTool({"fr", name.string()}, withFaults(file, "pwrite:2=KILL"));
  EXPECT_EQ(killed.status, 1000 + SIGKILL) << "the run was not killed";
  const Bytes torn = readBytes(file);
  EXPECT_EQ(stateOf(torn, original, swapped), "torn");
  return torn;
}

// A run killed between its two flag writes through one name of the file,
// and the next runs through another: a second hard link (as mod managers
// deploy files), the target of the symbolic link that the killed run took,
// or a symbolic link to the file that it took by its own name (as handhelds
// reach games on a card). The next run puts the file right and swaps it;
// a run through the first name then finds the file whole and swaps it back,
// and no journal is left anywhere.
TEST_F(Langswap, TheNextRunFindsTheJournalWhateverNameItTakes) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const fs::path game = dir_ / "game";
  const fs::path other = dir_ / "other";
  const fs::path file = game / "text.dat";
  const fs::path second = other / "text.dat";
  for (const std::string name : {"a second hard link", "the link's target", "a link to the file"}) {
    SCOPED_TRACE(name);
    fs::remove_all(game);
    fs::remove_all(other);
    fs::create_directories(game);
    fs::create_directories(other);
    writeBytes(file, original_);
    if (name == "a second hard link") {
      fs::create_hard_link(file, second);
    } else {
      fs::create_symlink(file, second);
    }
    const fs::path first = name == "the link's target" ? second : file;
    const fs::path next = first == file ? second : file;
    tearByAKill(file, first, original_, swappedFor(2));
    expectRun(runTool({"fr", next.string()}), kDone, 0);
    EXPECT_TRUE(readBytes(file) == swappedFor(2)) << "not put right and swapped";
    expectRun(runTool({"fr", first.string()}), kDone, 0);
    EXPECT_TRUE(readBytes(file) == original_);
    EXPECT_FALSE(fs::exists(journalOf(file)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(journalOf(second))));
    const fs::path journals = dir_ / "state" / "langswap" / "journals";
    EXPECT_TRUE(!fs::exists(journals) || fs::is_empty(journals)) << "a journal in the user's folder";
  }
}

// In a folder that a group shares, a member's run dies between its writes
// and leaves its journal, which that member alone may read. Root's next run
// neither obeys it nor passes it over: it names whose it is, and leaves the
// file and the journal as they were. The member's next run puts the file
// right.
TEST_F(Langswap, AnotherUsersJournalIsNeitherObeyedNorPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  EXPECT_EQ(runTool({"fr", file_.string()}, asMember(withFaults(file_, "pwrite:2=KILL"), dir_)).status,
            1000 + SIGKILL);
  const Bytes torn = readBytes(file_);
  ASSERT_EQ(stateOf(torn, original_, swappedFor(2)), "torn");
  ASSERT_TRUE(fs::exists(journalOf(file_)));
  expectRun(runTool({"ko", file_.string()}),
            line("Error: The file's journal belongs to user \"4321\": run langswap as that user!"), 246);
  expectRun(runTool({"ko", file_.string()}, setTool()),
            line("The file is not Korean.") +
                line("text.dat: a run of user \"4321\" on it was cut short: only that user can put it right."),
            1);
  EXPECT_TRUE(readBytes(file_) == torn);
  EXPECT_TRUE(fs::exists(journalOf(file_)));
  expectRun(runTool({"fr", file_.string()}, asMember({}, dir_)), kDone, 0);
  EXPECT_TRUE(readBytes(file_) == swappedFor(2)) << "not put right and swapped";
  EXPECT_FALSE(fs::exists(journalOf(file_)));
}

// A journal with a second name (a hard link made to it, by a backup tool
// or by hand) may not be the run's own: the console and the players' front
// ends leave it and the torn file as they are, and say so. Once the second
// name goes, the next run puts the file right.
TEST_F(Langswap, AJournalWithASecondNameIsLeftAsItIs) {
  if (windows()) GTEST_SKIP() << "hard links of POSIX systems";
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  EXPECT_EQ(runTool({"fr", file_.string()}, withFaults(file_, "pwrite:2=KILL")).status, 1000 + SIGKILL);
  const Bytes torn = readBytes(file_);
  ASSERT_EQ(stateOf(torn, original_, swappedFor(2)), "torn");
  const fs::path second = dir_ / "journal.bak";
  fs::create_hard_link(journalOf(file_), second);
  expectRun(runTool({"ko", file_.string()}),
            line("Error: The file's journal has another name: remove that name, then run again!"), 245);
  expectRun(runTool({"ko", file_.string()}, setTool()),
            line("The file is not Korean.") +
                line("text.dat: its journal has another name: remove that name, then try again."),
            1);
  EXPECT_TRUE(readBytes(file_) == torn);
  EXPECT_TRUE(fs::exists(journalOf(file_)));
  fs::remove(second);
  expectRun(runTool({"ko", file_.string()}), kDone, 0);
  EXPECT_TRUE(readBytes(file_) == swappedFor(8)) << "not put right and swapped";
  EXPECT_FALSE(fs::exists(journalOf(file_)));
}

// A run whose own folder it may not look into (another user's home, which
// sudo may leave in HOME) finds no journal of its own there, and goes on.
TEST_F(Langswap, AUsersFolderItMayNotLookIntoHoldsNoJournalOfItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  if (emulator()) GTEST_SKIP() << "runs a native build as another user";
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  const fs::path closed = dir_ / "closed";
  fs::create_directories(closed / "state");
  fs::permissions(closed, fs::perms::owner_all);
  Options options = asMember({}, dir_);
  options.environment.emplace_back("XDG_STATE_HOME", (closed / "state").string());
  expectRun(runTool({"fr", file_.string()}, options), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
}

// Something at the journal's name that is no journal: the run neither
// follows nor removes it, and swaps the file without a journal.
TEST_F(Langswap, NoJournalAtItsNameIsNeitherFollowedNorRemoved) {
  if (windows()) GTEST_SKIP() << "FIFOs and sockets of POSIX systems";
  const fs::path journal = journalOf(file_);
  for (const std::string kind : {"a FIFO", "a socket", "a file of other content"}) {
    SCOPED_TRACE(kind);
    writeBytes(file_, original_);
    fs::remove(journal);
    if (kind == "a FIFO") {
      ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
    } else if (kind == "a socket") {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(journal.string().size(), sizeof address.sun_path);
      std::copy_n(journal.c_str(), journal.string().size(), address.sun_path);
      ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      close(fd);
    } else {
      writeBytes(journal, Bytes{'n', 'o', 't', 'e', 's'});
    }
    const auto type = fs::symlink_status(journal).type();
    expectRun(runTool({"fr", file_.string()}), kDone, 0);
    EXPECT_EQ(readBytes(file_), swappedFor(2));
    EXPECT_EQ(fs::symlink_status(journal).type(), type) << "it was removed or replaced";
  }
  EXPECT_EQ(readBytes(journal), (Bytes{'n', 'o', 't', 'e', 's'}));
}

// The put-right writes the originals back and syncs them before the journal
// goes: a run killed in between finds the journal again.
TEST_F(Langswap, ThePutRightIsOnStorageBeforeItsJournalGoes) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  tearByAKill(file_, file_, original_, swappedFor(2));
  const fs::path trace = dir_ / "trace";
  expectRun(runTool({"fr", file_.string()}, traced(trace, "pwrite64,fsync,unlink")), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
  std::vector<std::string> steps;
  for (const Call& call : readTrace(trace, file_)) {
    if (call.onFile && call.name == "pwrite64") steps.push_back("write");
    if (call.onFile && call.name == "fsync") steps.push_back("sync");
    if (call.name == "unlink" && call.text.find(journalOf(file_).string()) != std::string::npos) {
      steps.push_back("unlink");
    }
  }
  // The put-right's two writes, their sync, the journal gone; then the run's
  // own.
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 4),
            (std::vector<std::string>{"write", "write", "sync", "unlink"}));
}

// The put-right of a torn file, failed or cut short at each of its steps by
// the fault library: the status, the file left torn, and its journal kept,
// for the next run, which puts the file right and swaps it.
TEST_F(Langswap, APutRightThatFailsKeepsTheJournal) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  const Bytes swapped = swappedFor(2);
  const fs::path journal = journalOf(file_);
  const struct {
    std::string name;
    bool onJournal;  // the faults are the journal's calls, else the file's
    std::string faults;
    std::string out;
    int status;
  } cases[] = {
      {"killed before its first write", false, "pwrite:1=KILL", "", 1000 + SIGKILL},
      {"its write fails", false, "pwrite:1=EIO", kUnableToRestore, 247},
      {"the journal cannot be opened", true, "open:1=EACCES", kUnableToRead, 251},
      {"the journal fails to open", true, "open:1=EIO", kUnableToRead, 251},
      {"no descriptor is left for the journal", true, "open:1=EMFILE", kUnableToWrite, 249},
      {"the journal cannot be read", true, "pread:1=EIO", kUnableToRead, 251},
      {"the journal fails its checksum's read", true, "pread:2=EIO", kUnableToRead, 251},
      {"the journal's checksum cannot be read", true, "pread:3=EIO", kUnableToRead, 251},
      {"the journal's bytes cannot be read", true, "pread:4=EIO", kUnableToRead, 251},
      {"the file's bytes under the journal cannot be read", false, "pread:1=EIO", kUnableToRead, 251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes torn = tearByAKill(file_, file_, original_, swapped);
    ASSERT_TRUE(fs::exists(journal));
    const Result run = runTool({"fr", file_.string()}, withFaults(c.onJournal ? journal : file_, c.faults));
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(readBytes(file_) == torn) << "the file changed";
    expectPutRightAndSwapped(file_, "fr", swapped);
  }
}

// A sync of the put-right that fails: the originals may not be on storage,
// so the journal stays, and the run says the file may be partly changed.
TEST_F(Langswap, APutRightWhoseSyncFailsKeepsTheJournal) {
  if (const auto why = unfaultable()) GTEST_SKIP() << *why;
  tearByAKill(file_, file_, original_, swappedFor(2));
  expectRun(runTool({"fr", file_.string()}, withFaults(file_, "fsync:1=EIO")), kUnableToRestore, 247);
  EXPECT_TRUE(fs::exists(journalOf(file_)));
  expectRun(runTool({"fr", file_.string()}), kDone, 0);
  EXPECT_EQ(readBytes(file_), swappedFor(2));
  EXPECT_FALSE(fs::exists(journalOf(file_)));
}

// With no descriptor left once the file is open (ulimit -n 4), the journal
// cannot even be looked for: too many open files, and the file as it was.
TEST_F(Langswap, TooManyOpenFilesToLookForTheJournal) {
  if (windows()) GTEST_SKIP() << "a POSIX limit";
  const auto written = backdate(file_);
  expectRun(runTool({"fr", file_.string()}, underLimit(RLIMIT_NOFILE, 4)), kUnableToWrite, 249);
  EXPECT_EQ(readBytes(file_), original_);
  EXPECT_EQ(fs::last_write_time(file_), written);
}

// With no descriptor for the file itself, its open fails, as any open that
// fails: -3.
TEST_F(Langswap, TooManyOpenFilesForTheFileItself) {
  if (const auto why = untraceable()) GTEST_SKIP() << *why;
  const fs::path trace = dir_ / "trace";
  expectRun(runTool({"fr", file_.string()},
                    traced(trace, "openat", {"-P", file_.string(), "-e", "inject=openat:error=EMFILE"})),
            kUnableToOpen, 253);
  EXPECT_EQ(readBytes(file_), original_);
}

}  // namespace
}  // namespace langswap::test
