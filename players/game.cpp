#include "players/game.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

#include "engine/file.hpp"
#include "players/batch.hpp"
#include "players/record.hpp"
#include "players/translation.hpp"
#include "players/words.hpp"

namespace langswap {

namespace {

// The first bytes of the kinds of file that a game holds beside its text
// files, and where they stand.
struct Kind {
  std::size_t at;
  std::string_view bytes;
};
constexpr std::array kKnownKinds{
    Kind{0, "MZ"},                        // a Windows executable or library
    Kind{0, "\x7f" "ELF"},                // a Linux executable or library
    Kind{0, "\xca\xfe\xba\xbe"},          // a Mach-O or Java class
    Kind{0, "\xcf\xfa\xed\xfe"},          // a Mach-O
    Kind{0, "#!"},                        // a script
    Kind{0, "PK\x03\x04"},                // a zip archive (and what is built on it)
    Kind{0, "PK\x05\x06"},                // an empty zip archive
    Kind{0, "7z\xbc\xaf\x27\x1c"},        // a 7-Zip archive
    Kind{0, "Rar!\x1a\x07"},              // a RAR archive
    Kind{0, "\x1f\x8b"},                  // gzip
    Kind{0, "BZh"},                       // bzip2
    Kind{0, "\xfd" "7zXZ"},               // xz
    Kind{0, "\x28\xb5\x2f\xfd"},          // zstd
    Kind{0, "MSCF"},                      // a cabinet
    Kind{257, "ustar"},                   // a tar archive
    Kind{0, "\x89PNG\r\n\x1a\n"},         // PNG
    Kind{0, "GIF8"},                      // GIF
    Kind{0, "\xff\xd8\xff"},              // JPEG
    Kind{0, "DDS "},                      // a DirectDraw texture
    Kind{0, "RIFF"},                      // WAV, AVI, WebP
    Kind{0, "OggS"},                      // Ogg
    Kind{0, "fLaC"},                      // FLAC
    Kind{0, "ID3"},                       // MP3
    Kind{0, "%PDF-"},                     // PDF
    Kind{0, std::string_view("SQLite format 3\0", 16)},  // an SQLite database
};

bool ofKnownKind(std::span<const std::uint8_t> start) {
  return std::any_of(kKnownKinds.begin(), kKnownKinds.end(), [start](const Kind& kind) {
    return start.size() >= kind.at + kind.bytes.size() &&
           std::equal(kind.bytes.begin(), kind.bytes.end(), start.begin() + static_cast<std::ptrdiff_t>(kind.at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  });
}

// What the look reads of a file: read-only, without taking its turn, as a
// look through a whole game opens thousands of files that are none of its
// text files (a running game's own among them): whether its bytes hold the
// ten blocks, their flags, and its first kKindBytes bytes, which every file
// that holds them has.
enum class Heads { kChain, kNoChain, kUnread };
Heads headsOf(const Path& path, FlagTable& flags, std::vector<std::uint8_t>& start) {
  static_assert(kKindBytes <= kChainStart + (kBlockCount - 1) * kHeadSize + kFlagSize);
  const Descriptor fd = openToRead(realPathOf(path.c_str()).c_str());
  if (!fd) return Heads::kUnread;
  const std::optional<FileStamp> stamp = stampOf(fd.get());
  if (!stamp) return Heads::kNoChain;  // 4 GiB or longer, or no regular file: no text file
  const int at = fd.get();
  const Chain chain = walkChain(stamp->length, flags, [at](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
    return readAt(at, offset, bytes, size);
  });
  if (chain == Chain::kUnread) return Heads::kUnread;
  if (chain == Chain::kBroken) return Heads::kNoChain;
  start.resize(kKindBytes);
  if (!readAt(at, 0, start.data(), static_cast<std::uint32_t>(start.size()))) start.clear();
  return Heads::kChain;
}

PathChar lowered(PathChar c) { return c >= 'A' && c <= 'Z' ? static_cast<PathChar>(c - 'A' + 'a') : c; }

bool endsIn(const Path& name, const Path& extension) {
  return name.size() > extension.size() &&
         std::equal(extension.rbegin(), extension.rend(), name.rbegin(),
                    [](PathChar a, PathChar b) { return lowered(a) == lowered(b); });
}

}  // namespace

bool mayBeGameText(std::span<const std::uint8_t> start, const FlagTable& flags) {
  if (ofKnownKind(start)) return false;
  return std::any_of(flags.begin() + 1, flags.end(), [&flags](const Flag& flag) { return flag != flags[0]; });
}

GameFiles gameFilesOf(const Path& top, const std::vector<Path>& extensions,
                      const std::function<void(std::size_t looked)>& looked) {
  GameFiles game;
  game.top = withoutEndSeparators(top);
  std::size_t count = 0;
  // Where in the game each folder still to walk lies, the next on top: a
  // folder's files, then its folders in the order of their names.
  std::vector<Path> toWalk{Path()};
  while (!toWalk.empty()) {
    const Path inGame = std::move(toWalk.back());
    toWalk.pop_back();
    const Path folder = inGame.empty() ? game.top : fileIn(game.top, inGame);
    std::optional<std::vector<Entry>> entries = entriesIn(folder.c_str());
    if (!entries) {
      game.unreadable.push_back(inGame);
      continue;
    }
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    bool found = false;
    for (const Entry& entry : *entries) {
      if (entry.folder) continue;
      const Path path = fileIn(folder, entry.name);
      if (looked) looked(++count);
      if (!extensions.empty() &&
          std::none_of(extensions.begin(), extensions.end(),
                       [&entry](const Path& extension) { return endsIn(entry.name, extension); })) {
        continue;
      }
      FlagTable flags;
      std::vector<std::uint8_t> start;
      const Heads heads = headsOf(path, flags, start);
      if (extensions.empty() && heads == Heads::kNoChain) continue;
      // Only a file of known bytes is left out; one that cannot be read is
      // taken, and its row says why.
      if (heads == Heads::kChain && !mayBeGameText(start, flags)) {
        ++game.leftOut;
        continue;
      }
      game.files.push_back(path);
      game.names.push_back(inGame.empty() ? entry.name : fileIn(inGame, entry.name));
      found = true;
    }
    if (found) game.folders.push_back(inGame);
    for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
      if (entry->folder) toWalk.push_back(inGame.empty() ? entry->name : fileIn(inGame, entry->name));
    }
  }
  return game;
}

Remembered rememberedOf(const Path& top, std::chrono::milliseconds wait) {
  RecordFile record(realPathOf(top.c_str()), wait);
  return {record.record().lastSet, record.record().extension};
}

bool remember(const Path& top, std::uint32_t lastSet, const Path& extension, std::chrono::milliseconds wait) {
  RecordFile record(realPathOf(top.c_str()), wait);
  Record& kept = record.record();
  // A launch at every start of the game writes nothing where nothing changed.
  if (record.writable() && kept.lastSet == lastSet && (extension.empty() || kept.extension == extension) &&
      record.opened() != RecordFile::Opened::kNew && !record.carried()) {
    return true;
  }
  kept.lastSet = lastSet;
  if (!extension.empty()) kept.extension = extension;
  return record.save();
}

Given filesGiven(const std::vector<Path>& given, const std::vector<Path>& extensions,
                 const std::function<void(std::size_t looked)>& looked) {
  Given files;
  std::size_t before = 0;
  for (const Path& path : given) {
    if (!isFolder(path.c_str())) {
      files.paths.push_back(path);
      files.names.emplace_back();
      continue;
    }
    const std::size_t base = before;
    const Path remembered = extensions.empty() ? rememberedOf(path).extension : Path();
    const std::vector<Path> by = remembered.empty() ? extensions : std::vector<Path>{remembered};
    GameFiles game = gameFilesOf(path, by, [&](std::size_t n) {
      before = base + n;
      if (looked) looked(before);
    });
    files.paths.insert(files.paths.end(), game.files.begin(), game.files.end());
    files.names.insert(files.names.end(), game.names.begin(), game.names.end());
    files.games.push_back(std::move(game));
  }
  return files;
}

void nameInGames(BatchResult& result, const Given& given) {
  std::map<Path, Path> names;
  for (std::size_t k = 0; k < given.paths.size(); ++k) names.emplace(given.paths[k], given.names[k]);
  for (FileResult& file : result.files) {
    if (const auto found = names.find(file.path); found != names.end()) file.shown = found->second;
  }
}

Path extensionOf(Path typed) {
  const auto blank = [](PathChar c) { return c == ' ' || c == '\t'; };
  while (!typed.empty() && blank(typed.back())) typed.pop_back();
  std::size_t start = 0;
  while (start < typed.size() && (blank(typed[start]) || typed[start] == '*')) ++start;
  typed.erase(0, start);
  if (!typed.empty() && typed.front() != '.') typed.insert(typed.begin(), PathChar('.'));
  return typed;
}

std::string rememberSet(const Given& files, const BatchResult& result, Goal goal,
                        const std::vector<Path>& extensions, std::chrono::milliseconds wait) {
  std::string notices;
  const std::uint32_t lastSet = goal.kind == Goal::kLanguage ? static_cast<std::uint32_t>(goal.language) : 0;
  for (const GameFiles& game : files.games) {
    if (game.files.empty()) continue;  // no game to remember
    const bool said = std::any_of(result.records.begin(), result.records.end(), [&game](const RecordNotice& notice) {
      return notice.folder == realPathOf(game.top.c_str());
    });
    if (!remember(game.top, lastSet, extensions.size() == 1 ? extensions.front() : Path(), wait) && !said) {
      // TRANSLATORS: {game} is the name of the game's folder; "again" is
      // the command word of langswap-set and langswap-launch, as typed.
      notices += fill(tr("What {game} was set to could not be kept: again will not know it."),
                      {{"game", nameOf(game.top)}}) +
                 "\n";
    }
  }
  return notices;
}

namespace {

std::string reportOf(const std::vector<Path>& given, Goal goal, const std::vector<Path>& extensions,
                     std::string_view again, const Hooks& hooks, bool& allReached) {
  const Given files = filesGiven(given, extensions);
  BatchResult result = runBatch(files.paths, goal, hooks);
  nameInGames(result, files);
  std::string text = summaryOf(result, goal) + "\n" + gamesNoticesOf(files) + noticesOf(result);
  if (goal.kind == Goal::kStatus) {
    for (const GameFiles& game : files.games) {
      if (const std::optional<std::uint32_t> lastSet = rememberedOf(game.top, hooks.recordWait).lastSet) {
        text += lastSetNoticeOf(result, game, *lastSet, again);
      }
    }
  } else {
    text += rememberSet(files, result, goal, extensions, hooks.recordWait);
  }
  // A folder of a game that could not be read may hold files not in the
  // state asked for; a file that is no game text file is left out, but
  // there must be one that is.
  bool all = !result.stopped && std::none_of(files.games.begin(), files.games.end(),
                                             [](const GameFiles& game) { return !game.unreadable.empty(); });
  bool any = false;
  for (const FileResult& file : result.files) {
    text += lineOf(file, goal) + "\n";
    all = all && (reached(file, goal) || leftOut(file));
    any = any || !leftOut(file);
  }
  all = all && any;
  allReached = all;
  return text;
}

}  // namespace

GamesReport runGames(const std::vector<Path>& given, std::optional<Goal> goal,
                     const std::vector<Path>& extensions, std::string_view again, const Hooks& hooks) {
  GamesReport report;
  if (goal) {
    report.text = reportOf(given, *goal, extensions, again, hooks, report.reached);
    return report;
  }
  // Each game to what it was last set to, one batch a game.
  report.reached = !given.empty();
  for (const Path& path : given) {
    bool done = false;
    if (!isFolder(path.c_str())) {
      // TRANSLATORS: {folder} is the name given; "again" is the command
      // word, as typed.
      report.text += fill(tr("{folder}: not a game's folder: again sets games, each to what it was last set to."),
                          {{"folder", nameOf(withoutEndSeparators(path))}}) +
                     "\n";
    } else if (const std::optional<std::uint32_t> lastSet = rememberedOf(path, hooks.recordWait).lastSet) {
      const Goal last = *lastSet == 0 ? Goal{Goal::kOriginal, 0} : Goal{Goal::kLanguage, static_cast<int>(*lastSet)};
      report.text += reportOf({path}, last, extensions, again, hooks, done);
    } else {
      report.text += fill(tr("{folder}: no language was set for this game yet: set one first."),
                          {{"folder", nameOf(withoutEndSeparators(path))}}) +
                     "\n";
    }
    report.reached = report.reached && done;
  }
  return report;
}

}  // namespace langswap
