#include "players/words.hpp"

#include <map>
#include <set>
#include <string_view>
#include <type_traits>

#include "players/languages.hpp"

namespace langswap {

namespace {

// "1 file", "2 files".
std::string count(std::size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string goalWords(Goal goal) {
  return goal.kind == Goal::kLanguage ? std::string(languageNamesOf(goal.language).english) : "original";
}

// The character of a name that starts at `at`, or the unit there where it
// starts none: a byte of invalid UTF-8, or on Windows an unpaired surrogate.
struct Character {
  char32_t value;
  std::size_t size;  // in units
  bool valid;
};

Character characterAt(std::basic_string_view<PathChar> name, std::size_t at) {
  const auto unit = [&name](std::size_t i) {
    return static_cast<char32_t>(static_cast<std::make_unsigned_t<PathChar>>(name[i]));
  };
  const char32_t first = unit(at);
#if defined(_WIN32)
  if (first < 0xD800 || first > 0xDFFF) return {first, 1, true};
  if (first <= 0xDBFF && at + 1 < name.size() && unit(at + 1) >= 0xDC00 && unit(at + 1) <= 0xDFFF) {
    return {0x10000 + ((first - 0xD800) << 10) + (unit(at + 1) - 0xDC00), 2, true};
  }
  return {first, 1, false};
#else
  if (first < 0x80) return {first, 1, true};
  // How many bytes follow the lead, and the range of the first of them,
  // which leaves out overlong forms, surrogates and all past U+10FFFF.
  std::size_t more = 0;
  char32_t low = 0x80;
  char32_t high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    more = 1;
  } else if (first >= 0xE0 && first <= 0xEF) {
    more = 2;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    more = 3;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return {first, 1, false};
  }
  if (at + more >= name.size()) return {first, 1, false};
  char32_t value = first & (0x3Fu >> more);
  for (std::size_t i = 1; i <= more; ++i) {
    const char32_t next = unit(at + i);
    if (next < low || next > high) return {first, 1, false};
    value = (value << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {value, more + 1, true};
#endif
}

// "\xFF", "\u0085": `value` in `digits` hex digits.
void appendEscape(std::string& text, char kind, char32_t value, std::size_t digits) {
  text += '\\';
  text += kind;
  while (digits-- > 0) text += "0123456789ABCDEF"[(value >> (4 * digits)) & 0xF];
}

void appendUtf8(std::string& text, char32_t value) {
  if (value < 0x80) {
    text += static_cast<char>(value);
    return;
  }
  static constexpr char32_t kLead[] = {0, 0xC0, 0xE0, 0xF0};  // by the bytes that follow
  const std::size_t more = value < 0x800 ? 1 : value < 0x10000 ? 2 : 3;
  text += static_cast<char>(kLead[more] | (value >> (6 * more)));
  for (std::size_t i = more; i-- > 0;) text += static_cast<char>(0x80 | ((value >> (6 * i)) & 0x3F));
}

// `text` as nameOf shows a name; with `separators`, those of a path as they
// are.
std::string shownAs(std::basic_string_view<PathChar> name, bool separators) {
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    const Character c = characterAt(name, at);
    at += c.size;
    if (!c.valid) {
      appendEscape(shown, sizeof(PathChar) == 1 ? 'x' : 'u', c.value, 2 * sizeof(PathChar));
    } else if (separators && c.value < 0x80 && kSeparators.find(static_cast<PathChar>(c.value)) != kSeparators.npos) {
      shown += static_cast<char>(c.value);
    } else if (c.value == '\\') {
      shown += "\\\\";
    } else if (c.value == '\n') {
      shown += "\\n";
    } else if (c.value == '\r') {
      shown += "\\r";
    } else if (c.value == '\t') {
      shown += "\\t";
    } else if (c.value < 0x20 || c.value == 0x7F) {
      appendEscape(shown, 'x', c.value, 2);
    } else if ((c.value >= 0x80 && c.value <= 0x9F) || c.value == 0x2028 || c.value == 0x2029) {
      appendEscape(shown, 'u', c.value, 4);  // C1 controls, and the line and paragraph separators
    } else {
      appendUtf8(shown, c.value);
    }
  }
  return shown;
}

}  // namespace

std::string nameOf(const Path& path) {
  return shownAs(lastPartOf(path), false);
}

std::string pathShown(const Path& path) {
#if defined(_WIN32)
  // The long-path prefixes are the system's, not the player's.
  if (path.starts_with(LR"(\\?\UNC\)")) return "\\\\" + shownAs(std::wstring_view(path).substr(8), true);
  if (path.starts_with(LR"(\\?\)")) return shownAs(std::wstring_view(path).substr(4), true);
#endif
  return shownAs(path, true);
}

std::string shownNameOf(const FileResult& file) {
  return file.shown.empty() ? nameOf(file.path) : pathShown(file.shown);
}

std::string wordsOf(const FileState& state) {
  switch (state.kind) {
    case FileState::kOriginal:
      return "original";
    case FileState::kLanguage:
      return std::string(languageNamesOf(state.language).english);
    case FileState::kMixed:
    case FileState::kChanged:
      return "mixed";
  }
  return "mixed";
}

std::string adviceOf(const FileResult& file) {
  switch (file.failure) {
    case Failure::kNone:
      return "";
    case Failure::kHeldOpen:
      return "the game has it open: close the game and try again";
    case Failure::kDenied:
      return "it is read-only, or in a folder that you may not change: make it writable, "
             "or copy the game to a folder of your own";
    case Failure::kMissing:
      return "there is no such file";
    case Failure::kFolder:
      return "it is a folder: choose the files in it";
    case Failure::kNotGameFile:
      return "not a game text file: it does not hold ten language blocks";
    case Failure::kUnreadable:
      return "it cannot be read whole (a disk error, a file of 4 GiB or more, or another "
             "program changed it meanwhile): try again";
    case Failure::kNoMemory:
      return "the computer is out of memory: close other programs and try again";
    case Failure::kTooManyOpen:
      return "too many files are open at once: close other programs and try again";
    case Failure::kNotWritten:
      return "it could not be written (a full or failing disk), and it is as it was";
    case Failure::kHalfWritten:
      return "writing it failed, and so did putting it back: it may be half switched; try "
             "again, and if that keeps failing, put back your copy of it";
    case Failure::kForeignJournal:
      return "a run of user \"" + file.journalOwner +
             "\" on it was cut short: only that user can put it right";
    case Failure::kLinkedJournal:
      return "its journal has another name: remove that name, then try again";
    case Failure::kFlagCopies:
      return "it holds copies of its flags elsewhere, which a switch would change too, so it was "
             "not changed";
    case Failure::kUnexpected:
      return "another program changed it meanwhile, and it did not end as expected: choose "
             "Original to bring it back";
    case Failure::kRecordBusy:
      return "another langswap window or menu is working on this folder: try again when it "
             "has finished";
    case Failure::kNoRecord:
      return "its original could not be recorded in your home folder, so it was not changed";
    case Failure::kRecordDamaged:
      return "the record of its original is damaged or cannot be read, so its language is not "
             "known: it was left as it is";
    case Failure::kAmbiguous:
      return "the records of two other folders hold different originals for it, so it was left "
             "as it is: set it from the folder it came from";
    case Failure::kLostFlag:
      return "a run on it was cut short where no journal could be kept, and one of its flags was "
             "lost: choose Original to put it back";
    case Failure::kNotExplained:
      return "it holds flags that its record does not, and not as a game update would: it was "
             "left as it is, and its record kept";
    case Failure::kOther:
      return "it could not be opened";
  }
  return "";
}

bool reached(const FileResult& file, Goal goal) {
  if (file.failure != Failure::kNone || !file.state) return false;
  switch (goal.kind) {
    case Goal::kLanguage:
      return file.state->kind == FileState::kLanguage && file.state->language == goal.language;
    case Goal::kOriginal:
      return file.state->kind == FileState::kOriginal;
    case Goal::kStatus:
      return true;
  }
  return false;
}

std::string summaryOf(const BatchResult& result, Goal goal) {
  // A file given twice counts once.
  std::vector<const FileResult*> files;
  for (const FileResult& file : result.files) {
    if (!file.sameAs) files.push_back(&file);
  }
  const std::size_t total = files.size();
  if (total == 0) return "No file was given: choose the game's text files, or their folder.";
  if (goal.kind == Goal::kStatus) {
    // "13 files: 10 original, 2 French, 1 mixed; 1 cannot be read."
    std::map<std::string, std::size_t> byState;
    std::vector<std::string> order;
    // Those without a state, by why: what the record cannot tell apart from
    // what cannot be read.
    std::size_t unread = 0;
    std::size_t unknown = 0;
    std::size_t torn = 0;
    for (const FileResult* file : files) {
      if (!file->state) {
        switch (file->failure) {
          case Failure::kRecordDamaged:
          case Failure::kAmbiguous:
          case Failure::kNotExplained:
            ++unknown;
            break;
          case Failure::kLostFlag:
            ++torn;
            break;
          default:
            ++unread;
        }
        continue;
      }
      const std::string words = wordsOf(*file->state);
      if (byState[words]++ == 0) order.push_back(words);
    }
    if (order.size() == 1 && unread + unknown + torn == 0) {
      return count(total, "file") + (total == 1 ? ": " : ", all ") + order.front() + ".";
    }
    std::string line = count(total, "file") + ":";
    for (std::size_t i = 0; i < order.size(); ++i) {
      line += (i == 0 ? " " : ", ") + std::to_string(byState[order[i]]) + " " + order[i];
    }
    std::string without;
    const auto add = [&without](std::size_t n, const char* why) {
      if (n > 0) without += (without.empty() ? "" : ", ") + std::to_string(n) + " " + why;
    };
    add(unread, "cannot be read");
    add(unknown, "original not known");
    add(torn, "with a flag lost");
    if (!without.empty()) line += (order.empty() ? " " : "; ") + without;
    return line + ".";
  }
  std::size_t there = 0;
  for (const FileResult* file : files) there += reached(*file, goal) ? 1u : 0u;
  const std::string state = goalWords(goal);
  if (total == 1) return there == 1 ? "The file is " + state + " now." : "The file is not " + state + ".";
  if (there == total) {
    return (total == 2 ? std::string("Both files") : "All " + count(total, "file")) + " are " + state + " now.";
  }
  return std::to_string(there) + " of " + count(total, "file") + (there == 1 ? " is " : " are ") +
         state + " now; " + std::to_string(total - there) + (total - there == 1 ? " is" : " are") +
         " not.";
}

std::string noticesOf(const BatchResult& result) {
  std::string notices;
  std::size_t met = 0;
  for (const FileResult& file : result.files) met += file.firstMet ? 1u : 0u;
  if (met > 0) {
    notices += count(met, "file") + (met == 1 ? " was" : " were") +
               " met for the first time: the languages " + (met == 1 ? "it was" : "they were") +
               " in then are kept as " + (met == 1 ? "its original" : "their originals") + ".\n";
  }
  for (const RecordNotice& record : result.records) {
    const std::string about = "The record of the originals of the folder " + nameOf(record.folder);
    const std::string file = pathShown(record.file);
    switch (record.kind) {
      case RecordNotice::kDamaged:
        notices += about + " is damaged: what is whole in it is used, and files it holds nothing "
                   "for were left as they are. It is kept as it is, in " + file + ".\n";
        break;
      case RecordNotice::kUnreadable:
        notices += about + " cannot be read: files it may hold were left as they are. It is kept "
                   "as it is, in " + file + ".\n";
        break;
      case RecordNotice::kNewer:
        notices += about + " was written by a newer langswap: what this one knows of it is "
                   "used, and files it holds nothing for were left as they are. Use the newer "
                   "langswap.\n";
        break;
    }
    if (record.kind != RecordNotice::kNewer) {
      notices += "To start again, move that file away: the languages the files are in then "
                 "become their originals.\n";
    }
  }
  if (result.stopped) notices += "Stopped before the last files: they were not changed.\n";
  return notices;
}

namespace {

// "a", "a and b", "a, b and c"; past kListed, how many more.
std::string listOf(const std::vector<std::string>& items) {
  constexpr std::size_t kListed = 5;
  std::string list;
  const std::size_t shown = items.size() > kListed + 1 ? kListed : items.size();
  for (std::size_t i = 0; i < shown; ++i) {
    list += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  }
  if (shown < items.size()) list += " and " + std::to_string(items.size() - shown) + " more";
  return list;
}

}  // namespace

std::string gamesNoticesOf(const Given& given) {
  std::string notices;
  for (const GameFiles& game : given.games) {
    const std::string name = nameOf(game.top);
    if (!game.folders.empty() && !(game.folders.size() == 1 && game.folders.front().empty())) {
      std::vector<std::string> folders;
      for (const Path& folder : game.folders) folders.push_back(folder.empty() ? "its top folder" : pathShown(folder));
      notices += "The text files of " + name + " are in " + listOf(folders) + ".\n";
    }
    if (game.leftOut > 0) {
      notices += count(game.leftOut, "file") + " of " + name +
                 (game.leftOut == 1 ? " holds" : " hold") +
                 " language blocks but " + (game.leftOut == 1 ? "is" : "are") +
                 " of another kind (a program, an archive, an image, or blocks all alike): " +
                 (game.leftOut == 1 ? "it was" : "they were") + " left alone.\n";
    }
    if (!game.unreadable.empty()) {
      std::vector<std::string> folders;
      for (const Path& folder : game.unreadable) folders.push_back(folder.empty() ? name : pathShown(folder));
      notices += std::string(folders.size() == 1 ? "A folder" : "Folders") + " of " + name +
                 " could not be read: " + listOf(folders) + ". The files in " +
                 (folders.size() == 1 ? "it" : "them") + " are not here.\n";
    }
  }
  return notices;
}

std::string lastSetWords(std::uint32_t lastSet) {
  return lastSet == 0 ? "original" : std::string(languageNamesOf(static_cast<int>(lastSet)).english);
}

std::string lastSetNoticeOf(const BatchResult& result, const GameFiles& game, std::uint32_t lastSet,
                            std::string_view how) {
  const Goal goal = lastSet == 0 ? Goal{Goal::kOriginal, 0} : Goal{Goal::kLanguage, static_cast<int>(lastSet)};
  const std::set<Path> inGame(game.files.begin(), game.files.end());
  std::size_t total = 0;
  std::size_t off = 0;
  for (const FileResult& file : result.files) {
    if (file.sameAs || !inGame.contains(file.path)) continue;
    ++total;
    off += file.state && !reached(file, goal) ? 1u : 0u;
  }
  if (off == 0) return {};
  const std::string words = lastSetWords(lastSet);
  return (off == total ? (total == 1 ? std::string("The file") : total == 2 ? std::string("Both files")
                                                                           : "All " + count(total, "file"))
                       : std::to_string(off) + " of " + count(total, "file")) +
         " of " + nameOf(game.top) + (off == 1 ? " is" : " are") + " not " + words +
         ", which it was last set to (a game update puts its files back to their original): " +
         std::string(how) + ".\n";
}

std::string lineOf(const FileResult& file, Goal goal) {
  std::string line = shownNameOf(file) + ": ";
  if (!file.state) return line + adviceOf(file) + ".";
  const std::string state = wordsOf(*file.state);
  if (file.failure != Failure::kNone) {
    line += (file.switched ? "now " : "still ") + state + ": " + adviceOf(file) + ".";
  } else if (goal.kind == Goal::kStatus) {
    line += state + (file.state->kind == FileState::kMixed
                         ? ": a mix of languages, as choosing a language twice without going "
                           "back leaves it; choose Original to bring it back."
                         : ".");
  } else if (file.switched) {
    line += state + " now.";
  } else if (reached(file, goal)) {
    line += "already " + state + ".";
  } else {
    line += "not changed: it is " + state + ".";
  }
  if (file.putRight) line += " (A run on it had been cut short: it was put right first.)";
  if (file.flagPutBack) line += " (A run on it had been cut short and lost a flag: the flag was put back.)";
  if (!file.foundIn.empty()) {
    line += " (Its original was found in the record of " + pathShown(file.foundIn) + ".)";
  }
  if (file.givenTwice) line += " (The same file was given twice: it was set once.)";
  return line;
}

}  // namespace langswap
