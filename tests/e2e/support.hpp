// The machinery of the end-to-end tests: the built executable run on real
// temporary files, the exact bytes it prints, its exit status as the shell
// sees it, and the exact bytes of the file after; its system calls traced and
// failed by strace; small file systems mounted and filled up.
// LANGSWAP_E2E_EXE and LANGSWAP_E2E_EMULATOR in the environment point it at a
// cross build: a Windows one run under Wine, or an ARM64 one under qemu-user.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/files.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {

namespace fs = std::filesystem;

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // 0 to 255, as the shell sees it; 1000 + the signal that ended it
};

struct Limit {
  int resource;
  rlim_t value;
};

struct Options {
  std::vector<Limit> limits;
  bool outputClosed = false;          // standard output a pipe that nobody reads
  bool outputFull = false;            // standard output a full device
  bool outputStuck = false;           // standard output a full pipe, read only once the tool ends
  std::optional<fs::path> outputFile;  // standard output appended to this file
  std::vector<std::string> wrapper;   // a command that runs the tool, as strace
  std::vector<std::pair<std::string, std::string>> environment;  // set for the tool
  std::optional<std::string> program;  // run in place of the tool, through the same emulator
};

Options underLimit(int resource, rlim_t value);

struct Child {
  pid_t pid = -1;
  int out = -1;  // read ends of its standard output and error
  int err = -1;
  int held = -1;  // the read end of a stuck standard output
};

// The emulator that runs a Windows build, or nothing for a native one.
std::optional<std::string> emulator();

// The tool under test: the one built beside this program, or the one that
// LANGSWAP_E2E_EXE names.
std::string toolPath();

// The players' console front end under test, langswap-set: the one built
// beside this program, or the one that LANGSWAP_E2E_SET_EXE names.
std::string setToolPath();

// langswap-launch, built beside the tool.
std::string launchToolPath();

// Options that run langswap-set in place of the tool.
Options setTool();

// `options` for a run as the user 4321, member of a group that shares the
// test's folder `dir`, of the program and the preloaded library copied into
// that folder, where that user can reach them wherever the build lies.
Options asMember(Options options, const fs::path& dir);

// Whether the tool is a Windows build (run under Wine).
bool windows();

// One line as the tool prints it: Windows writes its line breaks as CR LF.
std::string line(const std::string& text);

// Lines as the tool prints them, each ended as the system ends lines.
std::string lines(const std::vector<std::string>& texts);

// Starts the tool with `args`; the caller must finish it.
Child startTool(const std::vector<std::string>& args, const Options& options = {});

// Collects what the tool printed and how it ended.
Result finishTool(const Child& child);

Result runTool(const std::vector<std::string>& args, const Options& options = {});

// One line on standard output, the status, and nothing on standard error.
void expectRun(const Result& run, const std::string& out, int status);

Bytes readHead(const fs::path& path, std::size_t count);

// Writes `bytes` leaving holes where whole 4 KiB pages are zero.
void writeSparse(const fs::path& path, const Bytes& bytes);

// Sets the file's modification time a day back and returns it as the file
// system keeps it: a run that writes to the file moves it to now.
fs::file_time_type backdate(const fs::path& path);

// Ten blocks whose block 0 has a body of `body` bytes, so that the heads of
// blocks 1 to 9 lie that far from block 0's.
Blocks farBlocks(std::size_t body);

// Ten blocks for zh-Hant whose block 9 has a flag of ten zero bytes, and whose
// block 0's body holds `zeros` zero bytes from offset 8192 on: written sparse,
// the run writes a flag over the first bytes of a hole (the zero bytes before
// it never make ten in a row).
Blocks holeBlocks(std::size_t zeros);

// Blocks 0 and 9 with flags of ten zero bytes, and two holes of 8 KiB in block
// 0's body, at 8192 and 24576: the run writes flags over both.
Blocks twoHoleBlocks();

// `count` copies of the flags of blocks 0 and 1 in turn, each of which the
// scan for language 1 rewrites, with a flag's size of other bytes after each,
// so that they are written apart.
Bytes alternatingCopies(const Blocks& blocks, std::size_t count);

// The offsets at which the reference writes a flag into `image`.
std::vector<std::uint32_t> referenceWrites(Bytes image, int language);

// Why the system calls of the tool cannot be traced here, if they cannot.
std::optional<std::string> untraceable();

// Runs the tool under strace, which writes the calls named in `calls` to
// `trace`, with those that open, copy and close a descriptor (readTrace
// follows the file's by them), and does what `more` asks: fault injection,
// which strace does only to calls that it traces.
Options traced(const fs::path& trace, const std::string& calls,
               const std::vector<std::string>& more = {});

// One system call of a trace.
struct Call {
  std::string name;
  std::string text;    // the line as strace wrote it
  int number = 0;      // among the calls of its name, from 1: what strace's when= counts
  bool onFile = false;  // on a descriptor of the text file
};

// The calls of a trace, each marked when it works on a descriptor of `file`:
// one that opened it, or a copy of one.
std::vector<Call> readTrace(const fs::path& trace, const fs::path& file);

// The calls of `name` on the file, in order.
std::vector<Call> fileCalls(const std::vector<Call>& calls, const std::string& name);

// What strace's when= must say to fail the `first` to `last` calls of `call`
// on the file in a run for `tag` on `image`: numbered in a run without the
// fault, on a copy of it in `dir`. Calls that only the fault brings about (an
// undo's, a read tried again) follow that run's last one. (Calls after them
// must not fail: a coverage build reads and writes its data files at exit.)
std::string whenOnFile(const fs::path& dir, const Bytes& image, const std::string& tag,
                       const std::string& call, std::size_t first, std::size_t last);

// The process that `parent` has started, looked up in /proc.
pid_t childOf(pid_t parent);

// Why the tool's calls cannot be failed by the fault library here, if they
// cannot.
std::optional<std::string> unfaultable();

// Runs a dynamically linked copy of the tool with the fault library
// (tests/e2e/fault_library.cpp) preloaded, which fails the calls on `file` that `faults`
// names, as `call:n=action` entries separated by commas ("pwrite:1=short4",
// "fclose:1=EIO").
Options withFaults(const fs::path& file, const std::string& faults);

// Runs a dynamically linked copy of langswap-set with the fault library,
// which fails the calls that `faults` names among those on `folder` and the
// paths beneath it (which need not stand yet), and writes each call it
// counts to `log`.
Options setToolWithFaults(const fs::path& folder, const std::string& faults, const fs::path& log);

// A call that the fault library counted: `call:number` is what a fault on it
// says; `what` the path it named or its descriptor was opened by (both of a
// rename's, with a space between), with " new" after an open that only
// creates.
struct Counted {
  std::string call;
  int number = 0;
  std::string what;
};
std::vector<Counted> readFaultLog(const fs::path& log);

// A small file system of `type` in an image file, mounted by the tool
// `mount -o loop`, and unmounted when it goes; `why` says why not when it
// could not be made or mounted. Mounting needs root, so that is asked first;
// mkfs is looked for where root has it too, as a user's PATH lacks /sbin.
class Mount {
 public:
  Mount(const fs::path& dir, const std::string& type, const std::string& size,
        const std::string& options);
  ~Mount();
  const fs::path& point() const { return point_; }
  const std::string& why() const { return why_; }
  bool mounted() const { return mounted_; }

 private:
  fs::path point_;
  std::string why_;
  bool mounted_ = false;
};

// Fills the file system that holds `dir` until it has not one block left.
void fillUp(const fs::path& dir);

// Waits until `pid` stops itself, and takes the stop; false when it ended
// instead (finishTool then collects it).
bool stopped(pid_t pid);

// The kibibytes of a field of /proc/PID/status (VmHWM: the most memory the
// process has held so far).
std::uint64_t memoryOf(pid_t pid, const std::string& field);

// Blocks of the file system that holds `path` that a file may still take.
std::uint64_t freeBlocks(const fs::path& path);

// The blocks that `path` takes on its disk.
std::int64_t blocksOf(const fs::path& path);

// The journal that a run keeps beside `file` while it writes.
fs::path journalOf(const fs::path& file);
// The batch journal of the folder of `file`, which the players' front ends
// keep for the files of a folder that they change together.
fs::path batchJournalOf(const fs::path& file);

// A temporary directory holding text.dat, the worked example, for each test.
class Langswap : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What a run for block k makes of the worked example, or of `image` built
  // from the same blocks.
  Bytes swappedFor(std::uint32_t k) const { return swapHeads(original_, blocks_, k); }

  const Blocks blocks_ = letterBlocks();
  const Bytes original_ = buildImage(blocks_);
  fs::path dir_;
  fs::path file_;
};

// The lines the tool prints.
extern const std::string kDone;
extern const std::string kTooFew;
extern const std::string kUnableToOpen;
extern const std::string kOutOfMemory;
extern const std::string kUnableToRead;
extern const std::string kNoChain;
extern const std::string kUnableToWrite;
extern const std::string kUnableToRestore;

// Registers the tests that only a Windows build can run, where the tool under
// test is one (arguments_test.cpp): elsewhere they would be listed, and
// skipped, on every run. This program's main calls it.
void registerWindowsOnlyTests();
void registerWindowsLaunchTests();  // launch_test.cpp

}  // namespace langswap::test
