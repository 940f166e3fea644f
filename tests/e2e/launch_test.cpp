// langswap-launch as a game launcher runs it: the game's files set, then the
// game's command with its arguments exactly as given, whatever happened; its
// status passed on; what went wrong in the log, never on the screen.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/support.hpp"

namespace langswap::test {
namespace {

std::string textOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Options launchTool() {
  Options options;
  options.program = launchToolPath();
  return options;
}

class Launch : public Langswap {
 protected:
  void SetUp() override {
    Langswap::SetUp();
    game_ = dir_ / "My Game";
    standIn_ = dir_ / "game.sh";
    args_ = dir_ / "game.sh.args";
    log_ = dir_ / "state" / "langswap" / "launch.log";
    fs::create_directories(game_ / "data" / "text");
    fs::create_directories(game_ / "dlc" / "text");
    writeBytes(game_ / "data" / "text" / "menu.dat", original_);
    writeBytes(game_ / "dlc" / "text" / "extra.dat", original_);
    // The stand-in game: it writes down its arguments, a line each, and ends with 7.
    std::ofstream(standIn_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit 7\n";
    fs::permissions(standIn_, fs::perms::owner_all);
  }

  // What the stand-in game was started with, or nothing where it was not.
  std::string argsOfGame() const { return fs::exists(args_) ? textOf(args_) : "(not started)"; }

  fs::path game_;
  fs::path standIn_;
  fs::path args_;
  fs::path log_;
};

// The files set, the game started with its arguments as given (blanks, a
// second "--", an empty one), its status passed on, nothing printed, nothing
// logged; started again with every file set, nothing is written at all.
TEST_F(Launch, SetsTheGameThenStartsItWithItsArgumentsAndPassesItsStatusOn) {
  if (windows()) GTEST_SKIP() << "the stand-in game is a shell script";
  game_ = fs::canonical(game_);
  expectRun(runTool({"fr", game_.string(), "--", standIn_.string(), "a b", "--", "", "-x"}, launchTool()), "", 7);
  EXPECT_EQ(argsOfGame(), "a b\n--\n\n-x\n");
  EXPECT_EQ(readBytes(game_ / "data" / "text" / "menu.dat"), swappedFor(2));
  EXPECT_EQ(readBytes(game_ / "dlc" / "text" / "extra.dat"), swappedFor(2));
  EXPECT_FALSE(fs::exists(log_));
  // An update puts a file back; again sets it to French again.
  writeBytes(game_ / "dlc" / "text" / "extra.dat", original_);
  fs::remove(args_);
  expectRun(runTool({"again", game_.string(), "--", standIn_.string()}, launchTool()), "", 7);
  EXPECT_EQ(argsOfGame(), "");
  EXPECT_EQ(readBytes(game_ / "dlc" / "text" / "extra.dat"), swappedFor(2));
  // Every file already French: no file and no record is written.
  std::vector<fs::file_time_type> before;
  const std::vector<fs::path> watched = {game_ / "data" / "text" / "menu.dat", game_ / "dlc" / "text" / "extra.dat",
                                         recordsIn(dir_ / "state").at(0), recordsIn(dir_ / "state").at(1),
                                         recordsIn(dir_ / "state").at(2)};
  for (const fs::path& path : watched) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    before.push_back(fs::last_write_time(path));
  }
  expectRun(runTool({"again", game_.string(), "--", standIn_.string()}, launchTool()), "", 7);
  for (std::size_t k = 0; k < watched.size(); ++k) {
    EXPECT_EQ(fs::last_write_time(watched[k]), before[k]) << watched[k];
  }
}

// Whatever stops a file from being set, the game starts, and the log in the
// user's state folder says why; a notification is sent, and nothing waits.
TEST_F(Launch, TheGameStartsWhateverHappenedAndTheLogSaysWhy) {
  if (windows()) GTEST_SKIP() << "the stand-in game is a shell script";
  // A stand-in notify-send that writes down what it was asked to show.
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "notify-send") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (dir_ / "notified").string()
                                     << ".new\"\nmv \"" << (dir_ / "notified").string() << ".new\" \""
                                     << (dir_ / "notified").string() << "\"\n";
  fs::permissions(bin / "notify-send", fs::perms::owner_all);
  Options options = launchTool();
  options.environment.emplace_back("PATH", bin.string() + ":/usr/bin:/bin");
  // The game holds a file open and locked, as a running game does.
  const int held = open((game_ / "dlc" / "text" / "extra.dat").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);
  expectRun(runTool({"ko", game_.string(), "--", standIn_.string(), "run"}, options), "", 7);
  close(held);
  EXPECT_EQ(argsOfGame(), "run\n");
  EXPECT_EQ(readBytes(game_ / "data" / "text" / "menu.dat"), swappedFor(8));
  EXPECT_EQ(readBytes(game_ / "dlc" / "text" / "extra.dat"), original_);
  const std::string report =
      "1 of 2 files is Korean now; 1 is not.\n"
      "The text files of My Game are in data/text and dlc/text.\n"
      "1 file was met for the first time: the languages it was in then are kept as its original.\n"
      "data/text/menu.dat: Korean now.\n"
      "dlc/text/extra.dat: the game has it open: close the game and try again.\n";
  EXPECT_EQ(textOf(log_), "langswap-launch ko " + game_.string() + "\n" + report + "\n");
  // The notification comes from a process nothing waits for: it may land
  // after the launcher has ended.
  for (int tries = 0; tries < 200 && !fs::exists(dir_ / "notified"); ++tries) usleep(50000);
  EXPECT_EQ(textOf(dir_ / "notified"), "--app-name=langswap\nlangswap could not set every file\n"
                                       "1 of 2 files is Korean now; 1 is not. See " + log_.string() + ".\n");
  // A command that cannot start: 127, as a shell says, and the log says why.
  fs::remove(log_);
  expectRun(runTool({"ko", game_.string(), "--", (dir_ / "missing").string()}, options), "", 127);
  EXPECT_EQ(textOf(log_), "langswap-launch ko " + game_.string() + "\nThe game could not be started: No such file "
                          "or directory.\n\n");
  // No language set yet for a game, an unknown tag, two games: the game
  // starts all the same.
  fs::remove(log_);
  fs::remove(args_);
  const fs::path other = dir_ / "Other";
  fs::create_directories(other);
  expectRun(runTool({"again", other.string(), "--", standIn_.string()}, options), "", 7);
  expectRun(runTool({"xx", game_.string(), "--", standIn_.string()}, options), "", 7);
  expectRun(runTool({"fr", game_.string(), other.string(), "--", standIn_.string()}, options), "", 7);
  EXPECT_EQ(argsOfGame(), "");
  EXPECT_EQ(textOf(log_),
            "langswap-launch again " + other.string() + "\nOther: no language was set for this game yet: set one "
            "first.\n\nlangswap-launch xx " + game_.string() + "\n\"xx\" is none of the tags, nor original or "
            "again: nothing was set.\n\nlangswap-launch fr " + game_.string() + " ...\nOnly one game's folder may "
            "stand before \"--\": nothing was set.\n\n");
  EXPECT_EQ(readBytes(game_ / "data" / "text" / "menu.dat"), swappedFor(8));
}

// The log keeps to its bound: past it, it is moved aside, once.
TEST_F(Launch, TheLogKeepsToItsBound) {
  if (windows()) GTEST_SKIP() << "the stand-in game is a shell script";
  fs::create_directories(log_.parent_path());
  writeBytes(log_, Bytes(64 * 1024 + 1, 'x'));
  writeBytes(log_.string() + ".old", Bytes(10, 'o'));
  expectRun(runTool({"again", game_.string(), "--", standIn_.string()}, launchTool()), "", 7);
  EXPECT_TRUE(readBytes(log_.string() + ".old") == Bytes(64 * 1024 + 1, 'x'));
  EXPECT_EQ(textOf(log_), "langswap-launch again " + game_.string() +
                              "\nMy Game: no language was set for this game yet: set one first.\n\n");
}

// Without a command there is nothing to start: its usage, and status 2.
TEST_F(Launch, ACommandLineWithoutACommandIsRefused) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"fr"}, {"fr", game_.string()}, {"fr", game_.string(), "--"},
        {"fr", game_.string(), standIn_.string()}}) {
    const Result run = runTool(args, launchTool());
    EXPECT_TRUE(run.out.starts_with(line("Usage: langswap-launch <tag|original|again> GAME -- COMMAND [ARG]...")))
        << run.out;
    EXPECT_EQ(run.status, 2);
  }
  EXPECT_EQ(readBytes(game_ / "data" / "text" / "menu.dat"), original_);
}

// On Windows a program of the windows' subsystem, which Windows starts
// without a console window; the game started from the path given, with its
// arguments, and its status passed on, -1 too. The stand-in game is the
// console tool, whose work shows that it ran with its arguments.
class LaunchOnWindows : public Launch {
 public:
  void TestBody() override {
    const Bytes exe = readBytes(launchToolPath());
    ASSERT_GT(exe.size(), 0x40u);
    const auto number = [&exe](std::size_t at, std::size_t size) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < size && at + i < exe.size(); ++i) value |= std::uint32_t{exe[at + i]} << (8 * i);
      return value;
    };
    const std::uint32_t pe = number(0x3c, 4);
    ASSERT_EQ(number(pe, 4), 0x4550u);     // "PE\0\0"
    EXPECT_EQ(number(pe + 24 + 68, 2), 2u);  // IMAGE_SUBSYSTEM_WINDOWS_GUI
    const fs::path other = dir_ / "other.dat";
    writeBytes(other, original_);
    expectRun(runTool({"fr", game_.string(), "--", toolPath(), "ko", other.string()}, launchTool()), "", 0);
    EXPECT_EQ(readBytes(other), swappedFor(8));
    EXPECT_EQ(readBytes(game_ / "data" / "text" / "menu.dat"), swappedFor(2));
    EXPECT_EQ(readBytes(game_ / "dlc" / "text" / "extra.dat"), swappedFor(2));
    expectRun(runTool({"again", game_.string(), "--", toolPath()}, launchTool()), "", 255);
    EXPECT_FALSE(fs::exists(dir_ / "state" / "langswap" / "launch.log"));
  }
};

}  // namespace

void registerWindowsLaunchTests() {
  if (!windows()) return;
  testing::RegisterTest("Launch", "IsAWindowsProgramThatStartsTheGame", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> Launch* { return new LaunchOnWindows; });
}

}  // namespace langswap::test
