// Names in folders, as a run needs them: where the folder of a file really
// is, what stands at a journal's name, making and removing that name, and
// the user's own folders. One implementation per platform, folder_linux.cpp
// and folder_windows.cpp, but for what is built on them (folder.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file.hpp"
#include "engine/path.hpp"

namespace langswap {

using Path = std::basic_string<PathChar>;

// The path of the file at `path`, open as `fd`, with every symbolic link
// followed, so that what lies beside it lies beside the file itself whatever
// name reaches it; `path` itself where the system cannot say.
Path realPathOf(const PathChar* path, int fd);

// The characters that end a folder's name in a path.
extern const std::basic_string_view<PathChar> kSeparators;

// The real path of the file or folder at `path`: full, every symbolic link
// followed; `path` made full where the system cannot say.
Path realPathOf(const PathChar* path);

// Whether `path` names a folder (a link to one included).
bool isFolder(const PathChar* path);

// What stands in a folder, by name: a regular file (a link to one
// included), or a folder of its own (never a link to one, so that a walk
// down a tree stays inside it and never loops); anything else is left out.
struct Entry {
  Path name;
  bool folder = false;
};

// The entries of the folder `folder`, in no order. Nothing where the folder
// cannot be read; a folder that fails part of the way through gives the
// names it gave.
std::optional<std::vector<Entry>> entriesIn(const PathChar* folder);

// The names of the regular files in the folder `folder` (links to them
// included; not its folders, nor their files), in no order. Nothing where the
// folder cannot be read.
std::optional<std::vector<Path>> filesIn(const PathChar* folder);

// Opens the regular file at `path` for reading. Invalid when it cannot.
Descriptor openToRead(const PathChar* path);

// Who the file open as `fd` is, among all files of the system, and how many
// names it has.
struct FileIdentity {
  std::string key;  // the same for every name of the file: its device and number
  std::uint32_t names = 1;
};
std::optional<FileIdentity> identityOf(int fd);

// What stands at a journal's name.
enum class Found {
  kNothing,
  kNoFile,      // something that is not a regular file (a link, a folder, a FIFO, ...)
  kForeign,     // a regular file of a user other than the run's and the text file's owner
  kLinked,      // a regular file with more than one name
  kUnreadable,  // a regular file of the run's that it cannot open, or an error
  kTooManyOpen,
  kRegularFile,  // the run's own, or the text file's owner's: open for reading
};
struct FoundName {
  FoundName(Found what = Found::kNothing) : found(what) {}  // NOLINT(google-explicit-constructor)
  Found found;
  Descriptor fd;  // for kRegularFile
  std::uint64_t size = 0;
  std::string owner;  // for kForeign: the user's name, or number
};

// Looks at the name `path`, never through a symbolic link and never waiting
// on what stands there, and opens a regular file for reading.
// `fileFd` is the text file, whose owner's files are trusted too (POSIX).
FoundName findJournal(const PathChar* path, int fileFd);

// Creates a file at `path`, new (never over an existing name or through a
// link), hidden, for reading and writing by the user alone. Invalid when it
// cannot.
Descriptor createNew(const PathChar* path);

// Opens the regular file at `path` for reading and writing, never through a
// link, and creates it so, for the user alone, where it is missing. Invalid
// when it cannot.
Descriptor openOrCreate(const PathChar* path);

// Puts the file `from` in the place of `to` at once, whatever stood there.
bool replaceName(const PathChar* from, const PathChar* to);

// Waits until the names in `folder` are on storage, where the system can.
bool syncFolder(const PathChar* folder);

// Removes the name `path`.
bool deleteName(const PathChar* path);

enum class UserFolder {
  kState,    // kept across restarts: $XDG_STATE_HOME/langswap, %LOCALAPPDATA%\langswap
  kRuntime,  // for a session's locks: $XDG_RUNTIME_DIR/langswap, else kState's
};

// The folder `sub` of the user's folder of that kind; with `make`, made with its
// parents, for the user alone, where missing. Empty where there is none (no
// home), or it cannot be made.
Path userFolder(UserFolder kind, std::string_view sub, bool make);

// The file `name` in the folder `folder`: one separator between them,
// whether `folder` ends in one ("/", "C:\\") or not.
Path fileIn(const Path& folder, const Path& name);

// The file `name` (ASCII) in the folder `folder`.
Path fileIn(const Path& folder, std::string_view name);

// The last part of `path`: all of it after its last separator (nothing for
// a path that ends in one, as "C:\\" does); the whole of a bare name.
Path lastPartOf(const Path& path);

// `path` without the separators it ends in ("game/" is "game"), but a
// root's own ("/", "C:\\").
Path withoutEndSeparators(Path path);

// The folder in which `path` lies: all of it before its last separator; the
// root itself ("/", "C:\") for a name at the root; "." for a bare name.
Path folderPartOf(const Path& path);

// A lock of the run's own on the file open as `fd`, for a file system that
// cannot lock: a file of the user's runtime folder named by the file's
// identity, locked as lockFile locks, waiting at most `wait`. kLocked with
// the lock held in `lock` until it goes.
Locking lockOfOurOwn(int fd, std::chrono::milliseconds wait, Descriptor& lock);

}  // namespace langswap
