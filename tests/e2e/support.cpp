/*
 * Runs the tool as a child process and reports what it printed and how it ended. An Options value
 * describes a run, with its wrapper, environment, limits and standard streams; startTool turns it
 * into a process with pipes, and finishTool drains those, reaps the child and closes what is left.
 * Fault injection by strace takes two runs: whenOnFile traces one on a copy to learn the numbers
 * of the calls, and a second run is given those numbers. The other helpers build sparse images,
 * fill or mount file systems and read process state, while the fixture gives each test a folder
 * and an environment that its children inherit.
 */
#include "tests/e2e/support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "testsupport/reference.hpp"
#include "testsupport/skips.hpp"

namespace langswap::test {

// startTool sets the value as both the soft and the hard limit, so an unprivileged tool cannot
// raise it again.
Options underLimit(int resource, rlim_t value) {
  Options options;
  options.limits = {{resource, value}};
  return options;
}

// An empty variable counts as unset. The value becomes a single word of the command line, so it
// can name a program but not carry arguments for it.
std::optional<std::string> emulator() {
  const char* value = std::getenv("LANGSWAP_E2E_EMULATOR");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

std::string toolPath() {
  const char* exe = std::getenv("LANGSWAP_E2E_EXE");
  return exe != nullptr ? exe : LANGSWAP_EXE;
}

std::string setToolPath() {
  const char* exe = std::getenv("LANGSWAP_E2E_SET_EXE");
  return exe != nullptr ? exe : LANGSWAP_SET_EXE;
}

// Makes the run happen as user and group 4321, which takes root. That user may be unable to reach
// the build's folders, so the program and a preloaded library are copied under `dir`. The folders
// above `member` keep their modes and must let others pass through.
Options asMember(Options options, const fs::path& dir) {
  fs::create_directories(dir / "member");
  const fs::path program = dir / "member" / fs::path(options.program.value_or(toolPath())).filename();
  fs::copy_file(options.program.value_or(toolPath()), program, fs::copy_options::overwrite_existing);
  options.program = program.string();
  // The preload path must name the copy too, since the loader opens it after the change of user.
  for (auto& [name, value] : options.environment) {
    if (name != "LD_PRELOAD") continue;
    const fs::path library = dir / "member" / fs::path(value).filename();
    fs::copy_file(value, library, fs::copy_options::overwrite_existing);
    value = library.string();
  }
  // The mode is replaced as a whole, to 0755, so the umask of this process has no say in it.
  fs::permissions(dir / "member", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // This takes the place of a wrapper already in the options. Clearing the groups matters because
  // root's supplementary ones could otherwise still give access.
  options.wrapper = {"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups"};
  // A coverage build writes its counts where that user may: not into the
  // build, which says so on standard error.
  options.environment.emplace_back("GCOV_PREFIX", (dir / "counts").string());
  return options;
}

std::string launchToolPath() {
  const char* exe = std::getenv("LANGSWAP_E2E_LAUNCH_EXE");
  return exe != nullptr ? exe : LANGSWAP_LAUNCH_EXE;
}

Options setTool() {
  Options options;
  options.program = setToolPath();
  return options;
}

// Judged by the name of the main tool alone: neither the emulator nor a program set in the options
// changes the answer.
bool windows() { return toolPath().ends_with(".exe"); }

std::string line(const std::string& text) { return text + (windows() ? "\r\n" : "\n"); }

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += line(text);
  return out;
}

// The command is wrapper, emulator, program, then arguments: a wrapper {"flock", F} with arguments
// {"fr", F} runs `flock F tool fr F`. The child returned has to go to finishTool, which closes its
// descriptors and reaps it. If the pipes cannot be made, a default Child comes back and nothing
// was started.
Child startTool(const std::vector<std::string>& args, const Options& options) {
  std::vector<std::string> words = options.wrapper;
  if (const auto wine = emulator()) words.push_back(*wine);
  words.push_back(options.program.value_or(toolPath()));
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into `words`, which must not grow or change from here until the exec.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The environment is built here: between fork and exec only
  // async-signal-safe calls are allowed, as other threads may be running.
  std::vector<std::string> settings;
  for (const auto& [name, value] : options.environment) settings.push_back(name + "=" + value);
  // Wine says nothing but why it could not start a process (runTool).
  if (windows()) settings.push_back("WINEDEBUG=-all,err+virtual");
  // Filled only once `settings` is complete: a later push_back could move the strings and leave
  // these pointers dangling.
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  // Each variable once: what the options set, in place of this process's
  // (an emulator such as qemu-user keeps the last of two, glibc's getenv
  // the first).
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    const std::string_view name = setting.substr(0, setting.find('='));
    const bool overridden = std::any_of(options.environment.begin(), options.environment.end(),
                                        [name](const auto& set) { return set.first == name; });
    if (!overridden) envp.push_back(*entry);
  }
  envp.push_back(nullptr);

  // Close-on-exec, so that tools started at once by other threads do not
  // hold each other's pipes open.
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  // With no reader left, the tool's write to the pipe fails at once. The -1 tells finishTool that
  // there is nothing to read.
  if (options.outputClosed) {
    close(out[0]);
    out[0] = -1;
  }
  int held = -1;
  if (options.outputStuck) {
    // Full before the tool starts, and never read until it has ended.
    const int flags = fcntl(out[1], F_GETFL);
    // Without O_NONBLOCK the filling below would block for ever once the pipe is full. The flag
    // belongs to the open file that the tool will share, so it is taken off again before the fork;
    // the tool's own write then meets a blocking pipe.
    fcntl(out[1], F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (write(out[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(out[1], F_SETFL, flags);
    // The read end stays open but unread: closing it would turn a full pipe into a broken one.
    // finishTool closes it after the tool has ended.
    held = std::exchange(out[0], -1);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // dup2 leaves the new descriptor without close-on-exec, so the three streams survive the exec.
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);  // nothing to read, nobody to wait for
    // A full output wins over a file, and a file over the pipe. The file is opened without
    // O_CREAT, so the test has to make it first.
    dup2(options.outputFull   ? open("/dev/full", O_WRONLY)
         : options.outputFile ? open(options.outputFile->c_str(), O_WRONLY | O_APPEND)
                              : out[1],
         STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // Nothing but the three streams, whatever this process was given.
    close_range(3, ~0U, 0);
    // Set last, so that they do not hinder the opening of the streams above. A wrapper runs under
    // them as well and hands them on to the tool.
    for (const Limit& limit : options.limits) {
      const rlimit value{limit.value, limit.value};
      if (setrlimit(limit.resource, &value) != 0) _exit(127);
    }
    // Looks argv[0] up in this process's PATH, not in the one in `envp`, so wrappers can be given
    // by bare name.
    execvpe(argv[0], argv.data(), envp.data());
    // _exit, not exit: the child must not flush buffers or run exit handlers that it copied from
    // the parent.
    _exit(127);
  }
  // While the parent kept a write end open, finishTool would never see the end of the output.
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0], held};
}

// Reads both pipes together, as a tool blocked on a full standard error would never finish its
// standard output. It returns only when every holder of the write ends has closed them, including
// processes the tool may have started.
Result finishTool(const Child& child) {
  Result run;
  // poll skips negative descriptors and reports no events for them, which covers a closed or stuck
  // output and a pipe already read to its end.
  pollfd fds[] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  std::string* texts[] = {&run.out, &run.err};
  int open = (child.out >= 0) + (child.err >= 0);
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // A hang-up can come without POLLIN, so any event leads to a read; one that gives 0 or fails
      // closes the pipe.
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  waitpid(child.pid, &wstatus, 0);
  if (child.held >= 0) close(child.held);
  // Exit statuses stop at 255, so adding 1000 keeps signals apart from them: an end by SIGTERM,
  // 15, gives 1015.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
  return run;
}

Result runTool(const std::vector<std::string>& args, const Options& options) {
  // Now and then Wine cannot lay out a new process's memory and ends it
  // before the program runs, with status 1 and this line: the tool never
  // ran, so it is started again.
  constexpr std::string_view kWineDidNotStart = "wine: failed to map the shared user data";
  // The third result is returned whatever it is, so a lasting failure to start still reaches the
  // test.
  for (int tries = 1;; ++tries) {
    Result run = finishTool(startTool(args, options));
    if (!windows() || tries == 3 || run.status != 1 || run.err.find(kWineDidNotStart) == std::string::npos) {
      return run;
    }
    std::cerr << "Wine did not start the tool (" << run.err.substr(0, run.err.find('\n'))
              << "): started again\n";
  }
}

void expectRun(const Result& run, const std::string& out, int status) {
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.err, "");
}

// The result has `count` bytes even for a shorter file; those past its end stay zero.
Bytes readHead(const fs::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  Bytes head(count);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
  return head;
}

// The file gets its full size first, as one hole, and then only the pages that hold a byte other
// than zero. Zero pages are left unwritten, so they take no room where the file system supports
// holes.
void writeSparse(const fs::path& path, const Bytes& bytes) {
  constexpr std::size_t kPage = 4096;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  for (std::size_t at = 0; at < bytes.size(); at += kPage) {
    // The last page may be short: of 10000 bytes, the one at 8192 has 1808.
    const std::size_t count = std::min(kPage, bytes.size() - at);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::all_of(first, first + static_cast<std::ptrdiff_t>(count), [](auto b) { return b == 0; })) {
      continue;
    }
    ASSERT_EQ(pwrite(fd, bytes.data() + at, count, static_cast<off_t>(at)),
              static_cast<ssize_t>(count));
  }
  close(fd);
}

// The time is read back instead of returned as computed, because the file system may round it and
// tests compare it for equality.
fs::file_time_type backdate(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
  return fs::last_write_time(path);
}

Blocks farBlocks(std::size_t body) {
  Blocks blocks = letterBlocks();
  blocks[0].body = Bytes(body, 'x');
  return blocks;
}

// The 'x' bytes bring block 0 up to offset 8192, so the zeros start on a page boundary and
// writeSparse can leave them out. With 1 MiB of zeros the hole runs from 8192 to 1056768.
Blocks holeBlocks(std::size_t zeros) {
  Blocks blocks = letterBlocks();
  blocks[9].flag = Flag{};
  blocks[0].body = Bytes(8192 - kChainStart - kHeadSize, 'x');
  blocks[0].body.resize(blocks[0].body.size() + zeros, 0);
  return blocks;
}

// After the 'x' bytes up to 8192 come holes at 8192 to 16384 and 24576 to 32768, each followed by
// 8192 bytes of 'x' that keep them apart.
Blocks twoHoleBlocks() {
  Blocks blocks = letterBlocks();
  blocks[0].flag = blocks[9].flag = Flag{};
  Bytes& body = blocks[0].body;
  body.assign(8192 - kChainStart - kHeadSize, 'x');
  for (const bool hole : {true, false, true, false}) body.resize(body.size() + 8192, hole ? 0 : 'x');
  return blocks;
}

// Even copies take block 0's flag and odd ones block 1's. The 'z' bytes after each keep
// neighbouring copies from touching.
Bytes alternatingCopies(const Blocks& blocks, std::size_t count) {
  Bytes copies;
  for (std::size_t copy = 0; copy < count; ++copy) {
    const Flag& flag = blocks[copy % 2].flag;
    copies.insert(copies.end(), flag.begin(), flag.end());
    copies.insert(copies.end(), kFlagSize, 'z');
  }
  return copies;
}

// The image is taken by value because the swap is made in place; only the offsets it reports are
// kept.
std::vector<std::uint32_t> referenceWrites(Bytes image, int language) {
  std::vector<std::uint32_t> offsets;
  referenceSwapFlags(image.data(), static_cast<std::uint32_t>(image.size()), language, &offsets);
  return offsets;
}

std::optional<std::string> untraceable() {
  if (emulator()) return "traces the system calls of a native build";
  if (std::system("strace -V >/dev/null 2>&1") != 0) return "needs strace";
  return std::nullopt;
}

// openat, dup and close are traced whatever the caller asks for, since readTrace follows the
// file's descriptors through them. With `calls` as "fcntl" the filter is
// trace=openat,dup,close,fcntl.
Options traced(const fs::path& trace, const std::string& calls,
               const std::vector<std::string>& more) {
  Options options;
  options.wrapper = {"strace", "-qq", "-o", trace.string(), "-e",
                     "trace=openat,dup,close" + (calls.empty() ? "" : "," + calls)};
  options.wrapper.insert(options.wrapper.end(), more.begin(), more.end());
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // no leak check under ptrace
  return options;
}

// Follows the file by its descriptors: after `openat(..., O_RDWR) = 3` and `dup(3) = 4`, calls on
// 3 or 4 are on the file, until a close that succeeds drops the number. It must be dropped, as the
// system hands it out again for other files.
std::vector<Call> readTrace(const fs::path& trace, const fs::path& file) {
  std::vector<Call> calls;
  std::map<std::string, int> numbers;
  std::set<std::string> fds;
  // Stops at O_RDWR, so that it matches whatever flags follow; a read-only opening is not
  // followed.
  const std::string opening = "openat(AT_FDCWD, \"" + file.string() + "\", O_RDWR";
  std::ifstream in(trace);
  for (std::string text; std::getline(in, text);) {
    const std::size_t paren = text.find('(');
    const std::size_t equals = text.rfind(" = ");
    if (paren == std::string::npos || equals == std::string::npos) continue;
    Call call{text.substr(0, paren), text, 0, false};
    // Counts every traced call of that name, on the file or not, as strace's when= does.
    call.number = ++numbers[call.name];
    const std::size_t from = paren + 1;  // the descriptor: the first argument
    const std::string argument = text.substr(from, text.find_first_of(",)", from) - from);
    // Cuts an error's text off, leaving "-1". Where no space follows, the length is far too large
    // and substr stops at the end of the line.
    const std::string result = text.substr(equals + 3, text.find(' ', equals + 3) - equals - 3);
    // Decided before the set changes, so the close of a descriptor still counts as a call on the
    // file. The openat itself does not, its first argument being AT_FDCWD.
    call.onFile = fds.contains(argument);
    if (text.starts_with(opening) || (call.name == "dup" && call.onFile)) fds.insert(result);
    if (call.name == "close" && call.onFile && result == "0") fds.erase(argument);
    calls.push_back(call);
  }
  return calls;
}

std::vector<Call> fileCalls(const std::vector<Call>& calls, const std::string& name) {
  std::vector<Call> found;
  for (const Call& call : calls) {
    if (call.onFile && call.name == name) found.push_back(call);
  }
  return found;
}

// Returns a when= range for the `first` to `last` calls on the file, counted from 1, or "" if the
// run failed or made fewer than `first`. The numbers hold for a later run only if it makes the
// same calls in the same order, so it needs the same image, tag and traced calls.
std::string whenOnFile(const fs::path& dir, const Bytes& image, const std::string& tag,
                       const std::string& call, std::size_t first, std::size_t last) {
  const fs::path copy = dir / "numbered.dat";
  const fs::path trace = dir / "numbered.trace";
  writeSparse(copy, image);
  if (runTool({tag, copy.string()}, traced(trace, call)).status != 0) return "";
  const std::vector<Call> calls = fileCalls(readTrace(trace, copy), call);
  // Calls beyond those seen are taken to follow the last one directly: with two calls numbered 5
  // and 7, the fourth is 7 + 2 = 9.
  const auto number = [&calls](std::size_t nth) {
    return nth <= calls.size() ? calls[nth - 1].number
                               : calls.back().number + static_cast<int>(nth - calls.size());
  };
  // Has to come before number() is used, which reads calls.back() and so needs at least one call.
  if (calls.size() < first) return "";
  return std::to_string(number(first)) + ".." + std::to_string(number(last));
}

// Looks through /proc until a child of `parent` appears, pausing 1 ms between passes, and gives up
// with -1 after 5000 of them.
pid_t childOf(pid_t parent) {
  for (int tries = 0; tries < 5000; ++tries) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream in(entry.path() / "stat");
      std::string stat;
      if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos) continue;
      // The program's name stands in parentheses and may itself hold spaces or a ')', so the
      // fields are read from after the last one: "812 (a b) S 811" gives state S and parent 811.
      std::istringstream fields(stat.substr(stat.rfind(')') + 2));
      std::string state;
      pid_t ppid = 0;
      if (fields >> state >> ppid && ppid == parent) return std::stoi(entry.path().filename());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// The constructor does not fail the test: the first step that cannot be done leaves its reason in
// why_, and the later ones are not tried. The conditions do the work, so their order matters: the
// image is made and formatted before it is mounted.
Mount::Mount(const fs::path& dir, const std::string& type, const std::string& size,
             const std::string& options) : point_(dir / type) {
  const fs::path image = dir / (type + ".img");
  fs::create_directory(point_);
  const std::string mkfs = "mkfs." + type;
  std::string found;
  // mkfs programs often live in the sbin folders, which a user's PATH may lack.
  std::istringstream path(std::string(std::getenv("PATH") ? std::getenv("PATH") : "") +
                          ":/usr/sbin:/sbin");
  for (std::string folder; found.empty() && std::getline(path, folder, ':');) {
    if (!folder.empty() && access((folder + "/" + mkfs).c_str(), X_OK) == 0) {
      found = folder + "/" + mkfs;
    }
  }
  if (geteuid() != 0) {
    why_ = "mounting a loop device needs root";
  } else if (found.empty()) {
    why_ = mkfs + " is missing";
  } else if (std::system(("truncate -s " + size + " '" + image.string() + "' && '" + found +
                          "' -q " + options + " '" + image.string() + "' >/dev/null 2>&1")
                             .c_str()) != 0) {
    why_ = mkfs + " failed";
  } else if (std::system(("mount -o loop '" + image.string() + "' '" + point_.string() +
                          "' 2>/dev/null").c_str()) != 0) {
    why_ = "mounting a loop device was refused";
  } else {
    mounted_ = true;
  }
}

// A lazy unmount succeeds even while a descriptor on the file system is still open.
Mount::~Mount() {
  if (mounted_) umount2(point_.c_str(), MNT_DETACH);
}

// Writes until the file system refuses, so it is meant for a small one. Chunks of 1 MiB take most
// of the room, and then pieces of 1 KiB take what is too small for a chunk.
void fillUp(const fs::path& dir) {
  const Bytes chunk(std::size_t{1} << 20, 0x5a);
  for (int file = 0; file < 64; ++file) {
    const int fd = open((dir / ("filler" + std::to_string(file))).c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) break;
    bool wrote = false;
    for (const std::size_t size : {chunk.size(), std::size_t{1024}}) {
      while (write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) wrote = true;
    }
    // Makes the file system allocate what it may only have set aside so far, which can change the
    // room left for the next file.
    fsync(fd);
    close(fd);
    // A file that got nothing ends the loop only from the tenth on; before that, another is tried
    // after the sync.
    if (!wrote && file > 8) break;
  }
  sync();
}

// Blocks until the child stops or ends. WNOWAIT leaves the state in place, so a child that has
// ended can still be reaped by finishTool; a stop is then consumed by waitpid, so that the next
// call waits for a new one.
bool stopped(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
      info.si_code != CLD_STOPPED) {
    return false;
  }
  int status = 0;
  return waitpid(pid, &status, WUNTRACED) == pid;
}

// Takes the number after "field:" in the process's status, in the kB that /proc uses. The answer
// is 0 if the process is gone or has no such field.
std::uint64_t memoryOf(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string name; in >> name;) {
    std::uint64_t kib = 0;
    if (name == field + ":" && in >> kib) return kib;
  }
  return 0;
}

// Counts the blocks open to unprivileged users, without those reserved for root; 0 if the call
// fails.
std::uint64_t freeBlocks(const fs::path& path) {
  struct statvfs info {};
  statvfs(path.c_str(), &info);
  return info.f_bavail;
}

// Linux counts these in units of 512 bytes and leaves holes out, so the number grows when a hole
// is filled, even though the file's size stays the same.
std::int64_t blocksOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_blocks;
}

// For /t/text.dat this is /t/.text.dat.langswap-journal.
fs::path journalOf(const fs::path& file) {
  std::string name(".");
  name += file.filename().string();
  name += ".langswap-journal";
  return file.parent_path() / name;
}

fs::path batchJournalOf(const fs::path& file) { return file.parent_path() / ".langswap-batch-journal"; }

void Langswap::SetUp() {
  // mkdtemp writes the chosen name over the X's, so it needs a string of its own to change.
  std::string dir = (fs::temp_directory_path() / "langswap-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  dir_ = dir;
  file_ = dir_ / "text.dat";
  writeBytes(file_, original_);
  // The user's own folders, which a run uses only for a file with more than
  // one name or on a file system that cannot lock, in the test's folder.
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  // Set in this process, from where startTool copies them to each child that does not override
  // them.
  setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
  // The players' programs speak the player's language: the tests that
  // compare their words in English pin it (C.UTF-8, whose names Wine
  // passes to a Windows build whole, and which has no catalogue), and those
  // in another language set it for their run alone.
  setenv("LC_ALL", "C.UTF-8", 1);
  // GNU gettext can prefer LANGUAGE to LC_ALL when it picks messages, so an inherited one could
  // undo the pin.
  unsetenv("LANGUAGE");
}

void Langswap::TearDown() { fs::remove_all(dir_); }

// These are built before main runs, and line() picks the line end by the tool's path, so
// LANGSWAP_E2E_EXE has to be set before this program starts.
const std::string kDone = line("Done!");
const std::string kTooFew = line("Error: Too few arguments!");
const std::string kUnableToOpen = line("Error: Unable to open the file!");
const std::string kOutOfMemory = line("Something went wrong!");
const std::string kUnableToRead = line("Error: Unable to read the file!");
const std::string kNoChain = line("Error: The file does not hold ten language blocks!");
const std::string kUnableToWrite = line("Error: Unable to write the file!");
const std::string kUnableToRestore = line("Error: Unable to write the file, nor to restore it!");

std::optional<std::string> unfaultable() {
#if defined(LANGSWAP_FAULTS_LIBRARY)
  // withFaults runs a program fixed at build time, so with another one named in the environment
  // the faults would not test that one.
  if (emulator() || std::getenv("LANGSWAP_E2E_EXE") != nullptr) return "fails the calls of a native build";
  return std::nullopt;
#else
  return "needs a Linux build, with the fault library and a dynamically linked tool";
#endif
}

// Without the fault library this gives plain options and a run without faults, so a test has to
// ask unfaultable() first.
Options withFaults(const fs::path& file, const std::string& faults) {
  Options options;
#if defined(LANGSWAP_FAULTS_LIBRARY)
  options.program = LANGSWAP_DYNAMIC_EXE;
  options.environment = {{"LD_PRELOAD", LANGSWAP_FAULTS_LIBRARY},
                         {"LANGSWAP_FAULT_FILE", file.string()},
                         {"LANGSWAP_FAULTS", faults},
                         // A sanitizer's runtime asks to be loaded first.
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
#else
  static_cast<void>(file);
  static_cast<void>(faults);
#endif
  return options;
}

Options setToolWithFaults(const fs::path& folder, const std::string& faults, const fs::path& log) {
  Options options;
#if defined(LANGSWAP_FAULTS_LIBRARY)
  options.program = LANGSWAP_SET_DYNAMIC_EXE;
  options.environment = {{"LD_PRELOAD", LANGSWAP_FAULTS_LIBRARY},
                         {"LANGSWAP_FAULT_FOLDER", folder.string()},
                         {"LANGSWAP_FAULTS", faults},
                         {"LANGSWAP_FAULT_LOG", log.string()},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
#else
  static_cast<void>(folder);
  static_cast<void>(faults);
  static_cast<void>(log);
#endif
  return options;
}

// Each line holds a call, its number and the rest, which may contain spaces. Lines without a
// number are passed over, and a log that cannot be opened gives an empty list.
std::vector<Counted> readFaultLog(const fs::path& log) {
  std::vector<Counted> calls;
  std::ifstream in(log);
  for (std::string text; std::getline(in, text);) {
    std::istringstream fields(text);
    Counted call;
    if (!(fields >> call.call >> call.number)) continue;
    std::getline(fields >> std::ws, call.what);
    calls.push_back(call);
  }
  return calls;
}

}  // namespace langswap::test

// GoogleTest's main, with the Windows-only tests registered where they run,
// noting which tests skipped and why.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // GoogleTest needs tests registered at run time to be in place before RUN_ALL_TESTS.
  langswap::test::registerWindowsOnlyTests();
  langswap::test::registerWindowsLaunchTests();
  langswap::test::noteSkips();
  return RUN_ALL_TESTS();
}
