#include "players/words.hpp"

#include <map>
#include <set>
#include <string_view>
#include <type_traits>

#include "players/languages.hpp"
#include "players/translation.hpp"

namespace langswap {

namespace {

// A language's name as it stands in a sentence of the player's language.
std::string languageWords(int language) {
  // TRANSLATORS: a file's state where it is in a language, as it stands in
  // "The file is {state} now." and "menu.dat: still {state}: ...". In
  // English the language's name alone ("French"); add what your language
  // puts around it.
  return fill(tr("{language}"), {{"language", tr(languageNamesOf(language).english.data())}});
}

std::string goalWords(Goal goal) {
  return goal.kind == Goal::kLanguage ? languageWords(goal.language) : tr("original");
}

std::string number(std::size_t n) { return std::to_string(n); }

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
      // TRANSLATORS: a file's state: in the language it came in, as the
      // game's maker made it ("The file is original now."). The button and
      // menu entry that bring files back to it are named "Original".
      return tr("original");
    case FileState::kLanguage:
      return languageWords(state.language);
    case FileState::kMixed:
    case FileState::kChanged:
      // TRANSLATORS: a file's state: its languages mixed up, neither its
      // original nor one language ("menu.dat: mixed: a mix of languages...").
      return tr("mixed");
  }
  return tr("mixed");
}

std::string adviceOf(const FileResult& file) {
  // Each the end of a sentence that starts with the file's name: lowercase,
  // and without its full stop.
  switch (file.failure) {
    case Failure::kNone:
      return "";
    case Failure::kHeldOpen:
      return tr("the game has it open: close the game and try again");
    case Failure::kDenied:
      return tr("it is read-only, or in a folder that you may not change: make it writable, "
                "or copy the game to a folder of your own");
    case Failure::kMissing:
      return tr("there is no such file");
    case Failure::kFolder:
      return tr("it is a folder: choose the files in it");
    case Failure::kNotGameFile:
      return tr("not a game text file: it does not hold ten language blocks");
    case Failure::kUnreadable:
      return tr("it cannot be read whole (a disk error, a file of 4 GiB or more, or another "
                "program changed it meanwhile): try again");
    case Failure::kNoMemory:
      return tr("the computer is out of memory: close other programs and try again");
    case Failure::kTooManyOpen:
      return tr("too many files are open at once: close other programs and try again");
    case Failure::kNotWritten:
      return tr("it could not be written (a full or failing disk), and it is as it was");
    case Failure::kHalfWritten:
      return tr("writing it failed, and so did putting it back: it may be half switched; try "
                "again, and if that keeps failing, put back your copy of it");
    case Failure::kForeignJournal:
      // TRANSLATORS: {user} is the name of the computer's user whose run of
      // langswap on the file was cut short.
      return fill(tr("a run of user \"{user}\" on it was cut short: only that user can put it right"),
                  {{"user", file.journalOwner}});
    case Failure::kLinkedJournal:
      return tr("its journal has another name: remove that name, then try again");
    case Failure::kFlagCopies:
      return tr("it holds copies of its flags elsewhere, which a switch would change too, so it was "
                "not changed");
    case Failure::kUnexpected:
      return tr("another program changed it meanwhile, and it did not end as expected: choose "
                "Original to bring it back");
    case Failure::kRecordBusy:
      return tr("another langswap window or menu is working on this folder: try again when it "
                "has finished");
    case Failure::kNoRecord:
      return tr("its original could not be recorded in your home folder, so it was not changed");
    case Failure::kRecordDamaged:
      return tr("the record of its original is damaged or cannot be read, so its language is not "
                "known: it was left as it is");
    case Failure::kAmbiguous:
      return tr("the records of two other folders hold different originals for it, so it was left "
                "as it is: set it from the folder it came from");
    case Failure::kLostFlag:
      return tr("a run on it was cut short where no journal could be kept, and one of its flags was "
                "lost: choose Original to put it back");
    case Failure::kNotExplained:
      return tr("it holds flags that its record does not, and not as a game update would: it was "
                "left as it is, and its record kept");
    case Failure::kOther:
      return tr("it could not be opened");
  }
  return "";
}

bool leftOut(const FileResult& file) { return file.failure == Failure::kNotGameFile; }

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

namespace {

// Items of a count, one after another: "10 original, 2 French, 1 mixed".
std::string countsOf(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    // TRANSLATORS: the counts of a summary one after another: "{list}" the
    // ones before ("10 original, 2 French"), "{item}" the next ("1 mixed").
    list = list.empty() ? item : fill(tr("{list}, {item}"), {{"list", list}, {"item", item}});
  }
  return list;
}

// "2 left out: not game text files.", where any file given is none.
std::string leftOutWords(std::size_t n) {
  return fill(trPlural("{count} left out: not a game text file.", "{count} left out: not game text files.", n),
              {{"count", number(n)}});
}

}  // namespace

std::string summaryOf(const BatchResult& result, Goal goal) {
  // A file given twice counts once; a file that is no game text file is
  // left out, and said apart.
  std::vector<const FileResult*> files;
  std::size_t left = 0;
  for (const FileResult& file : result.files) {
    if (file.sameAs) continue;
    if (leftOut(file)) {
      ++left;
    } else {
      files.push_back(&file);
    }
  }
  const std::size_t total = files.size();
  const std::string summary = [&]() -> std::string {
    if (total == 0) {
      return left == 0 ? tr("No file was given: choose the game's text files, or their folder.")
                       : tr("No game text file was given: choose the game's text files, or their folder.");
    }
    const std::string count = number(total);
    if (goal.kind == Goal::kStatus) {
      // "13 files: 10 original, 2 French, 1 mixed; 1 in use, 1 cannot be read."
      std::map<std::string, std::size_t> byState;
      std::vector<std::string> order;
      // Those without a state, by why: what another program holds, what the
      // record cannot tell apart from what cannot be read.
      std::size_t held = 0;
      std::size_t unread = 0;
      std::size_t unknown = 0;
      std::size_t torn = 0;
      for (const FileResult* file : files) {
        if (!file->state) {
          switch (file->failure) {
            case Failure::kHeldOpen:
              ++held;
              break;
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
      if (order.size() == 1 && held + unread + unknown + torn == 0) {
        // TRANSLATORS: the summary of a look at files all in one state:
        // "1 file: French." and "13 files, all French."
        return fill(trPlural("{count} file: {state}.", "{count} files, all {state}.", total),
                    {{"count", count}, {"state", order.front()}});
      }
      std::vector<std::string> states;
      for (const std::string& state : order) {
        // TRANSLATORS: how many files of a summary are in a state: "10 original".
        states.push_back(fill(tr("{count} {state}"), {{"count", number(byState[state])}, {"state", state}}));
      }
      std::vector<std::string> without;
      const auto add = [&without](std::size_t n, const std::string& words) {
        if (n > 0) without.push_back(fill(words, {{"count", number(n)}}));
      };
      // TRANSLATORS: files of a summary that another program (the game) holds open.
      add(held, trPlural("{count} in use", "{count} in use", held));
      add(unread, trPlural("{count} cannot be read", "{count} cannot be read", unread));
      add(unknown, trPlural("{count} original not known", "{count} original not known", unknown));
      add(torn, trPlural("{count} with a flag lost", "{count} with a flag lost", torn));
      // TRANSLATORS: "{files}" is how many files ("13 files"), "{states}"
      // how many in each state ("10 original, 2 French"), "{others}" how
      // many could not be told ("1 cannot be read").
      const std::string all = fill(trPlural("{count} file", "{count} files", total), {{"count", count}});
      if (states.empty()) return fill(tr("{files}: {others}."), {{"files", all}, {"others", countsOf(without)}});
      if (without.empty()) return fill(tr("{files}: {states}."), {{"files", all}, {"states", countsOf(states)}});
      return fill(tr("{files}: {states}; {others}."),
                  {{"files", all}, {"states", countsOf(states)}, {"others", countsOf(without)}});
    }
    std::size_t there = 0;
    for (const FileResult* file : files) there += reached(*file, goal) ? 1u : 0u;
    const std::string state = goalWords(goal);
    if (total == 1) {
      return fill(there == 1 ? tr("The file is {state} now.") : tr("The file is not {state}."), {{"state", state}});
    }
    if (there == total) {
      return fill(total == 2 ? tr("Both files are {state} now.")
                             : trPlural("All {count} files are {state} now.", "All {count} files are {state} now.", total),
                  {{"count", count}, {"state", state}});
    }
    // TRANSLATORS: "{reached}" is how many of the files are in the state
    // asked for ("1 of 2 files is French now"), "{others}" how many are not
    // ("1 is not").
    return fill(tr("{reached}; {others}."),
                {{"reached", fill(trPlural("{there} of {count} files is {state} now", "{there} of {count} files are {state} now", there),
                                  {{"there", number(there)}, {"count", count}, {"state", state}})},
                 {"others", fill(trPlural("{count} is not", "{count} are not", total - there),
                                 {{"count", number(total - there)}})}});
  }();
  // TRANSLATORS: two sentences of a summary one after the other: the
  // summary of the game text files, then those left out.
  return left == 0 ? summary : fill(tr("{summary} {left}"), {{"summary", summary}, {"left", leftOutWords(left)}});
}

std::string noticesOf(const BatchResult& result) {
  std::string notices;
  std::size_t met = 0;
  for (const FileResult& file : result.files) met += file.firstMet ? 1u : 0u;
  if (met > 0) {
    notices += fill(trPlural("{count} file was met for the first time: the languages it was in then are kept "
                             "as its original.",
                             "{count} files were met for the first time: the languages they were in then "
                             "are kept as their originals.",
                             met),
                    {{"count", number(met)}}) +
               "\n";
  }
  for (const RecordNotice& record : result.records) {
    const std::string folder = nameOf(record.folder);
    const std::string file = pathShown(record.file);
    // TRANSLATORS: {folder} is the name of a game's folder, {file} the
    // path of the file that keeps the record of its files' originals.
    switch (record.kind) {
      case RecordNotice::kDamaged:
        notices += fill(tr("The record of the originals of the folder {folder} is damaged: what is whole in it "
                           "is used, and files it holds nothing for were left as they are. It is kept as it "
                           "is, in {file}."),
                        {{"folder", folder}, {"file", file}});
        break;
      case RecordNotice::kUnreadable:
        notices += fill(tr("The record of the originals of the folder {folder} cannot be read: files it may "
                           "hold were left as they are. It is kept as it is, in {file}."),
                        {{"folder", folder}, {"file", file}});
        break;
      case RecordNotice::kNewer:
        notices += fill(tr("The record of the originals of the folder {folder} was written by a newer "
                           "langswap: what this one knows of it is used, and files it holds nothing for "
                           "were left as they are. Use the newer langswap."),
                        {{"folder", folder}});
        break;
    }
    notices += "\n";
    if (record.kind != RecordNotice::kNewer) {
      notices += tr("To start again, move that file away: the languages the files are in then become "
                    "their originals.") +
                 "\n";
    }
  }
  if (result.stopped) notices += tr("Stopped before the last files: they were not changed.") + "\n";
  return notices;
}

std::string listOf(const std::vector<std::string>& items) {
  constexpr std::size_t kListed = 5;
  const std::size_t shown = items.size() > kListed + 1 ? kListed : items.size();
  std::string list;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i == 0) {
      list = items[i];
    } else if (i + 1 == items.size()) {
      // TRANSLATORS: the last of a list of names (folders, paths): "{list}"
      // the ones before ("data/text, dlc/text"), "{item}" the last.
      list = fill(tr("{list} and {item}"), {{"list", list}, {"item", items[i]}});
    } else {
      list = fill(tr("{list}, {item}"), {{"list", list}, {"item", items[i]}});
    }
  }
  if (shown < items.size()) {
    const std::size_t more = items.size() - shown;
    list = fill(trPlural("{list} and {count} more", "{list} and {count} more", more),
                {{"list", list}, {"count", number(more)}});
  }
  return list;
}

std::string gamesNoticesOf(const Given& given) {
  std::string notices;
  for (const GameFiles& game : given.games) {
    const std::string name = nameOf(game.top);
    if (!game.folders.empty() && !(game.folders.size() == 1 && game.folders.front().empty())) {
      std::vector<std::string> folders;
      for (const Path& folder : game.folders) {
        // TRANSLATORS: a game's own folder, in a list of the folders its
        // text files are in.
        folders.push_back(folder.empty() ? tr("its top folder") : pathShown(folder));
      }
      // TRANSLATORS: {game} is the name of the game's folder, {folders}
      // a list of folders in it ("data/text and dlc/text").
      notices += fill(tr("The text files of {game} are in {folders}."), {{"game", name}, {"folders", listOf(folders)}}) +
                 "\n";
    }
    if (game.leftOut > 0) {
      notices += fill(trPlural("{count} file of {game} holds language blocks but is of another kind (a program, "
                               "an archive, an image, or blocks all alike): it was left alone.",
                               "{count} files of {game} hold language blocks but are of another kind (a "
                               "program, an archive, an image, or blocks all alike): they were left alone.",
                               game.leftOut),
                      {{"count", number(game.leftOut)}, {"game", name}}) +
                 "\n";
    }
    if (!game.unreadable.empty()) {
      std::vector<std::string> folders;
      for (const Path& folder : game.unreadable) folders.push_back(folder.empty() ? name : pathShown(folder));
      notices += fill(trPlural("A folder of {game} could not be read: {folders}. The files in it are not here.",
                               "Folders of {game} could not be read: {folders}. The files in them are not here.",
                               folders.size()),
                      {{"game", name}, {"folders", listOf(folders)}}) +
                 "\n";
    }
  }
  return notices;
}

std::string lastSetWords(std::uint32_t lastSet) {
  return lastSet == 0 ? tr("original") : languageWords(static_cast<int>(lastSet));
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
  // TRANSLATORS: {game} is the name of the game's folder, {state} what it
  // was last set to ("French"), {how} how to put them back ("langswap-set
  // again puts them back").
  const char* text = off < total ? nullptr
                     : total == 1
                         ? trLater("The file of {game} is not {state}, which it was last set to (a game update puts "
                                   "its files back to their original): {how}.")
                     : total == 2
                         ? trLater("Both files of {game} are not {state}, which it was last set to (a game update "
                                   "puts its files back to their original): {how}.")
                         : nullptr;
  const std::string words =
      text != nullptr ? tr(text)
      : off == total
          ? trPlural("All {count} files of {game} are not {state}, which it was last set to (a game update puts its "
                     "files back to their original): {how}.",
                     "All {count} files of {game} are not {state}, which it was last set to (a game update puts its "
                     "files back to their original): {how}.",
                     total)
          : trPlural("{off} of {count} files of {game} is not {state}, which it was last set to (a game update puts "
                     "its files back to their original): {how}.",
                     "{off} of {count} files of {game} are not {state}, which it was last set to (a game update "
                     "puts its files back to their original): {how}.",
                     off);
  return fill(words, {{"off", number(off)},
                      {"count", number(total)},
                      {"game", nameOf(game.top)},
                      {"state", lastSetWords(lastSet)},
                      {"how", how}}) +
         "\n";
}

std::string noteOf(const FileResult& file, Goal goal) {
  std::string note;
  if (!file.state) {
    // TRANSLATORS: what went wrong with a file and what to do, as a sentence.
    note = fill(tr("{advice}."), {{"advice", adviceOf(file)}});
  } else {
    // TRANSLATORS: what happened to a file: {state} is the state it is in
    // ("French", "original"), {advice} what went wrong and what to do.
    const std::string state = wordsOf(*file.state);
    const char* text = nullptr;
    if (file.failure != Failure::kNone) {
      text = file.switched ? trLater("now {state}: {advice}.") : trLater("still {state}: {advice}.");
    } else if (goal.kind == Goal::kStatus) {
      text = file.state->kind == FileState::kMixed
                 ? trLater("{state}: a mix of languages, as choosing a language twice without going back leaves "
                           "it; choose Original to bring it back.")
                 : trLater("{state}.");
    } else if (file.switched) {
      text = trLater("{state} now.");
    } else if (reached(file, goal)) {
      text = trLater("already {state}.");
    } else {
      text = trLater("not changed: it is {state}.");
    }
    note = fill(tr(text), {{"state", state}, {"advice", adviceOf(file)}});
  }
  // TRANSLATORS: {line} is what happened to a file ("French now."), and
  // what follows a note on it.
  if (file.putRight) note = fill(tr("{line} (A run on it had been cut short: it was put right first.)"), {{"line", note}});
  if (file.flagPutBack) {
    note = fill(tr("{line} (A run on it had been cut short and lost a flag: the flag was put back.)"), {{"line", note}});
  }
  if (!file.foundIn.empty()) {
    // TRANSLATORS: {folder} is the path of another folder of the game (it
    // was moved, renamed or copied).
    note = fill(tr("{line} (Its original was found in the record of {folder}.)"),
                {{"line", note}, {"folder", pathShown(file.foundIn)}});
  }
  if (file.givenTwice) note = fill(tr("{line} (The same file was given twice: it was set once.)"), {{"line", note}});
  return note;
}

std::string lineOf(const FileResult& file, Goal goal) {
  // TRANSLATORS: a file's line: {file} is its name, {note} what happened
  // to it ("French now.").
  return fill(tr("{file}: {note}"), {{"file", shownNameOf(file)}, {"note", noteOf(file, goal)}});
}

}  // namespace langswap
