// "Start langswap.exe": the players' window on Windows. A game folder's text
// files with the language each is in, a language to choose, "Set language"
// and "Back to original", and what a press made of each file. What it shows
// and does is window/model.hpp's; this file holds only the Win32 controls,
// laid out from the system's message font at the window's DPI, and runs
// every look and press on a worker thread that posts its result back, so
// that the window stays responsive. Closed during a press, it stops after
// the file in hand and says what was left (window/model.hpp's WorkState).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/folder.hpp"
#include "engine/paths.hpp"
#include "players/game.hpp"
#include "players/languages.hpp"
#include "players/output.hpp"
#include "players/words.hpp"
#include "players/translation.hpp"
#include "window/model.hpp"

namespace langswap {
namespace {


constexpr wchar_t kClassName[] = L"langswap.window";

// The controls, in the order of their creation, which is the order of Tab
// and the order in which a screen reader finds a label before its control.
enum Control : int {
  kFolderLabel = 100,
  kFolder,
  kChoose,
  kExtensionLabel,
  kExtension,
  kExtensionHint,
  kFilesLabel,
  kFiles,
  kRowNote,
  kLanguageLabel,
  kLanguage,
  kSet,
  kOriginal,
  kProgress,
  kSummary,
  kNotices,
  kLaunchLabel,
  kLaunch,
  kCopy,
  kEnd,
};
constexpr int kControls = kEnd - kFolderLabel;

// Posted by the worker: a file done (the counts are in the window's
// atomics), and the work's end (wParam: how it went; lParam: its Listing*,
// to take over, where it worked).
constexpr UINT kProgressMessage = WM_APP + 1;
constexpr UINT kDoneMessage = WM_APP + 2;
enum : WPARAM { kWorked, kNoMemory, kFailed };
// A typed extension is looked at once the typing pauses.
constexpr UINT_PTR kExtensionTimer = 1;

std::wstring wideOf(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // Our words are UTF-8, and so are the names the model gives: a size of 0
  // (text that is not UTF-8) shows as nothing.
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    static_cast<void>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size));
  }
  return wide;
}

std::wstring textOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The calls of Windows 10 version 1607 and later that follow each monitor's
// DPI, where the system has them; on older systems the system's DPI serves.
struct DpiCalls {
  UINT(WINAPI* forWindow)(HWND) = nullptr;
  BOOL(WINAPI* metrics)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  BOOL(WINAPI* adjust)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
  int(WINAPI* systemMetric)(int, UINT) = nullptr;

  DpiCalls() {
    // user32 is loaded in every GUI process; a missing call stays null.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    load(forWindow, user32, "GetDpiForWindow");
    load(metrics, user32, "SystemParametersInfoForDpi");
    load(adjust, user32, "AdjustWindowRectExForDpi");
    load(systemMetric, user32, "GetSystemMetricsForDpi");
  }
  template <typename Call>
  static void load(Call& call, HMODULE module, const char* name) {
    call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }
};

// Tells one of the window's own controls to show or hold something: what
// it answers is no failure to act on, as what it does shows.
void tell(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  static_cast<void>(SendMessageW(control, message, wParam, lParam));
}

struct FontDeleter {
  void operator()(HFONT font) const { static_cast<void>(DeleteObject(font)); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The sizes the layout is made of: the message font's height and average
// character width, in pixels, at the window's DPI, and the dialog units of
// Windows' own layout guidance built on them (4 a character across, 8 down).
struct Units {
  int charWidth = 7;
  int charHeight = 15;
  int x(int dialogUnits) const { return MulDiv(dialogUnits, charWidth, 4); }
  int y(int dialogUnits) const { return MulDiv(dialogUnits, charHeight, 8); }
};

struct Window {
  WindowWords words = windowWords();
  HWND hwnd = nullptr;
  std::array<HWND, kControls> controls{};
  DpiCalls dpiCalls;
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  std::optional<LOGFONTW> logFont;  // the message font it was made from
  Font font;
  Units units;

  std::optional<Listing> listing;  // what the window shows, once a folder is looked at
  Path folder;                     // the folder being looked at, or the last one
  WorkState work;
  HWND focusBeforeWork = nullptr;
  HWND focusWhenLeft = nullptr;
  // The worker's count of files, posted as it goes; one progress message at
  // most waits in the queue.
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> total{0};
  std::atomic<bool> progressPosted{false};
  std::jthread worker;  // last: joined before the rest goes

  HWND control(Control id) const { return controls[static_cast<std::size_t>(id - kFolderLabel)]; }
};

// The system's DPI, which is every monitor's where Windows has no other.
UINT screenDpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return USER_DEFAULT_SCREEN_DPI;  // no screen to ask: Windows' default
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  static_cast<void>(ReleaseDC(nullptr, screen));
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT dpiOf(const Window& window) {
  return window.dpiCalls.forWindow != nullptr ? window.dpiCalls.forWindow(window.hwnd) : screenDpi();
}

// The system's message font at the window's DPI, as the player's text size
// sets it; nothing where the system gives none.
std::optional<LOGFONTW> messageFont(const Window& window) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (window.dpiCalls.metrics != nullptr &&
      window.dpiCalls.metrics(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, window.dpi) != 0) {
    return metrics.lfMessageFont;
  }
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0) return std::nullopt;
  // At the system's DPI: scaled to the window's.
  metrics.lfMessageFont.lfHeight =
      MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(window.dpi), static_cast<int>(screenDpi()));
  return metrics.lfMessageFont;
}

bool sameFont(const std::optional<LOGFONTW>& a, const std::optional<LOGFONTW>& b) {
  if (!a || !b) return !a && !b;
  return a->lfHeight == b->lfHeight && a->lfWeight == b->lfWeight && a->lfItalic == b->lfItalic &&
         std::wstring_view(a->lfFaceName) == std::wstring_view(b->lfFaceName);
}

// The width of `text` in the window's font, in pixels.
int textWidth(const Window& window, const std::wstring& text) {
  SIZE size{};
  const HDC dc = GetDC(window.hwnd);
  if (dc == nullptr) return static_cast<int>(text.size()) * window.units.charWidth;  // an estimate
  const HGDIOBJ old = SelectObject(dc, window.font.get());
  if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) == 0) {
    size.cx = static_cast<LONG>(text.size()) * window.units.charWidth;
  }
  static_cast<void>(SelectObject(dc, old));
  static_cast<void>(ReleaseDC(window.hwnd, dc));
  return static_cast<int>(size.cx);
}

// The text of a control without its mnemonic's '&'.
std::wstring withoutMnemonic(std::wstring text) {
  if (const auto at = text.find(L'&'); at != std::wstring::npos) text.erase(at, 1);
  return text;
}

// Takes the message font for the window's DPI, measures it and gives it
// to every control.
void takeFont(Window& window) {
  const Font old = std::move(window.font);  // deleted once no control has it
  window.logFont = messageFont(window);
  HFONT font = window.logFont ? CreateFontIndirectW(&*window.logFont) : nullptr;
  // Else a stock object, which a delete leaves as it is.
  window.font = Font(font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  TEXTMETRICW metrics{};
  const HDC dc = GetDC(window.hwnd);
  if (dc != nullptr) {  // else the units stay as they were
    const HGDIOBJ before = SelectObject(dc, window.font.get());
    // The average width as Windows' dialogs take it: over the 52 letters.
    constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters{};
    if (GetTextMetricsW(dc, &metrics) != 0 && GetTextExtentPoint32W(dc, kLetters, 52, &letters) != 0) {
      window.units.charHeight = static_cast<int>(metrics.tmHeight);
      window.units.charWidth = static_cast<int>((letters.cx / 26 + 1) / 2);
    }
    static_cast<void>(SelectObject(dc, before));
    static_cast<void>(ReleaseDC(window.hwnd, dc));
  }
  for (HWND control : window.controls) {
    tell(control, WM_SETFONT, reinterpret_cast<WPARAM>(window.font.get()), TRUE);
  }
}

// The widths that the controls' texts ask for, in the window's font.
struct Widths {
  int labels = 0;  // the column of labels, its gap included
  int choose = 0;
  int set = 0;
  int original = 0;
  int copy = 0;
  int combo = 0;  // the longest language and the drop-down arrow
};

Widths widthsOf(const Window& window) {
  const Units& u = window.units;
  Widths widths;
  for (const Control id : {kFolderLabel, kExtensionLabel, kLanguageLabel, kLaunchLabel}) {
    widths.labels = std::max(widths.labels, textWidth(window, withoutMnemonic(textOf(window.control(id)))));
  }
  widths.labels += u.x(4);
  const auto button = [&](Control id) {
    return std::max(textWidth(window, withoutMnemonic(textOf(window.control(id)))) + u.x(12), u.x(50));
  };
  widths.choose = button(kChoose);
  widths.set = button(kSet);
  widths.original = button(kOriginal);
  widths.copy = button(kCopy);
  for (const std::string& label : chooserLabels()) {
    widths.combo = std::max(widths.combo, textWidth(window, wideOf(label)));
  }
  const int arrow = window.dpiCalls.systemMetric != nullptr
                        ? window.dpiCalls.systemMetric(SM_CXVSCROLL, window.dpi)
                        : GetSystemMetrics(SM_CXVSCROLL);
  widths.combo += arrow + u.x(12);
  return widths;
}

// The layout's measures, in pixels, from the font's units: narrow margins
// and gaps, so that the window fits a small screen at 200%.
struct Measures {
  int margin, marginY, gap, gapY, row, note, notices, progress, table, combo;
  explicit Measures(const Units& u)
      : margin(u.x(4)), marginY(u.y(4)), gap(u.x(4)), gapY(u.y(3)), row(u.y(14)), note(2 * u.charHeight),
        notices(2 * u.charHeight), progress(u.y(6)), table(u.y(36)), combo(u.x(80)) {}
};

// Places every control in the client area, from the font's units: labels in
// a column as wide as the widest, the table taking what height is left.
void layOut(Window& window) {
  RECT client{};
  if (GetClientRect(window.hwnd, &client) == 0) return;  // nothing to lay out in
  const Units& u = window.units;
  const Widths widths = widthsOf(window);
  const Measures m(u);
  const int row = m.row;
  const int gap = m.gap;
  const int gapY = m.gapY;
  const int labelShift = (row - u.charHeight) / 2;
  const int width = std::max(static_cast<int>(client.right) - 2 * m.margin, u.x(100));
  const int margin = m.margin;
  const int right = margin + width;
  const int labels = widths.labels;
  const auto place = [&](Control id, int x, int y, int w, int h) {
    // A control that cannot be moved stays where it was.
    static_cast<void>(SetWindowPos(window.control(id), nullptr, x, y, std::max(w, 0), std::max(h, 0),
                                   SWP_NOZORDER | SWP_NOACTIVATE));
  };

  int y = m.marginY;
  const int choose = widths.choose;
  place(kFolderLabel, margin, y + labelShift, labels, u.charHeight);
  place(kFolder, margin + labels, y, width - labels - gap - choose, row);
  place(kChoose, right - choose, y, choose, row);
  y += row + gapY;
  const int extension = u.x(60);
  place(kExtensionLabel, margin, y + labelShift, labels, u.charHeight);
  place(kExtension, margin + labels, y, extension, row);
  place(kExtensionHint, margin + labels + extension + gap, y + labelShift, width - labels - extension - gap,
        u.charHeight);
  y += row + gapY;
  place(kFilesLabel, margin, y, width, u.charHeight);
  y += u.charHeight + u.y(1);

  // From the bottom up: the launch option, the notices, the summary, the
  // progress bar, the language row, the row's note; the table takes the rest.
  int bottom = static_cast<int>(client.bottom) - m.marginY;
  place(kLaunchLabel, margin, bottom - row + labelShift, labels, u.charHeight);
  place(kLaunch, margin + labels, bottom - row, width - labels - gap - widths.copy, row);
  place(kCopy, right - widths.copy, bottom - row, widths.copy, row);
  bottom -= row + gapY;
  place(kNotices, margin, bottom - m.notices, width, m.notices);
  bottom -= m.notices + u.y(1);
  place(kSummary, margin, bottom - u.charHeight, width, u.charHeight);
  bottom -= u.charHeight + gapY;
  place(kProgress, margin, bottom - m.progress, width, m.progress);
  bottom -= m.progress + gapY;
  const int set = widths.set;
  const int original = widths.original;
  // The chooser as wide as its longest language where there is room; its
  // list shows each whole.
  const int combo = std::max(std::min(widths.combo, width - labels - set - original - 2 * gap), m.combo);
  place(kLanguageLabel, margin, bottom - row + labelShift, labels, u.charHeight);
  // A drop-down list's height is that of its list when open.
  place(kLanguage, margin + labels, bottom - row, combo, row * 10);
  place(kSet, margin + labels + combo + gap, bottom - row, set, row);
  place(kOriginal, margin + labels + combo + gap + set + gap, bottom - row, original, row);
  bottom -= row + gapY;
  place(kRowNote, margin, bottom - m.note, width, m.note);
  bottom -= m.note + gapY;
  place(kFiles, margin, y, width, std::max(bottom - y, row));
  tell(window.control(kLanguage), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widths.combo), 0);

  // The last column fills what the others leave.
  tell(window.control(kFiles), LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);
}

// The table's first two columns, as wide as the font makes their usual text.
void sizeColumns(const Window& window) {
  const HWND files = window.control(kFiles);
  tell(files, LVM_SETCOLUMNWIDTH, 0, window.units.x(90));
  tell(files, LVM_SETCOLUMNWIDTH, 1, window.units.x(70));
  tell(files, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);
}

// The smallest client area in which every control keeps its size: the
// language row or the folder row across, the table three rows high.
SIZE smallestClient(const Window& window) {
  const Units& u = window.units;
  const Widths widths = widthsOf(window);
  const Measures m(u);
  const int languageRow = widths.labels + m.combo + widths.set + widths.original + 2 * m.gap;
  const int folderRow = widths.labels + u.x(80) + m.gap + widths.choose;
  const int launchRow = widths.labels + u.x(80) + m.gap + widths.copy;
  const int height = m.marginY + 2 * (m.row + m.gapY) + u.charHeight + u.y(1) + m.table + m.gapY + m.note +
                     m.gapY + m.row + m.gapY + m.progress + m.gapY + u.charHeight + u.y(1) + m.notices + m.gapY +
                     m.row + m.marginY;
  return {std::max({languageRow, folderRow, launchRow, u.x(200)}) + 2 * m.margin, height};
}

// The window's outer size for a client area of `client`, at its DPI.
SIZE outerSize(const Window& window, SIZE client) {
  RECT rect{0, 0, client.cx, client.cy};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.hwnd, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window.hwnd, GWL_EXSTYLE));
  if (window.dpiCalls.adjust != nullptr) {
    static_cast<void>(window.dpiCalls.adjust(&rect, style, FALSE, exStyle, window.dpi));
  } else {
    static_cast<void>(AdjustWindowRectEx(&rect, style, FALSE, exStyle));
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Clamps `size` to the work area of the window's monitor.
SIZE withinScreen(HWND hwnd, SIZE size) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor) != 0) {
    size.cx = std::min(size.cx, monitor.rcWork.right - monitor.rcWork.left);
    size.cy = std::min(size.cy, monitor.rcWork.bottom - monitor.rcWork.top);
  }
  return size;  // where the system cannot say, as asked
}

// Grows the window where its controls, at a larger font, no longer fit.
void growToFit(const Window& window) {
  RECT now{};
  if (GetWindowRect(window.hwnd, &now) == 0) return;  // no window to grow
  const SIZE smallest = outerSize(window, smallestClient(window));
  const SIZE size = withinScreen(window.hwnd, {std::max(now.right - now.left, smallest.cx),
                                               std::max(now.bottom - now.top, smallest.cy)});
  static_cast<void>(
      SetWindowPos(window.hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
}

// A control's text; it fails only without memory for the text, which
// leaves the text before it shown.
void setText(const Window& window, Control id, const std::wstring& text) {
  static_cast<void>(SetWindowTextW(window.control(id), text.c_str()));
}

// Enables what may be pressed now: nothing while work runs, and "Set
// language" only with files and a language chosen.
void enableControls(Window& window) {
  const bool files = !window.work.busy && window.listing && !window.listing->rows.empty();
  const bool language = SendMessageW(window.control(kLanguage), CB_GETCURSEL, 0, 0) != CB_ERR;
  const struct {
    Control id;
    bool enabled;
  } states[] = {{kChoose, !window.work.busy}, {kSet, files && language}, {kOriginal, files}};
  // A control that is about to be disabled gives the focus to the table
  // first: the keyboard must not lose its place.
  const HWND focus = GetFocus();
  for (const auto& state : states) {
    if (!state.enabled && focus == window.control(state.id)) {
      static_cast<void>(SetFocus(window.control(kFiles)));
    }
  }
  for (const auto& state : states) static_cast<void>(EnableWindow(window.control(state.id), state.enabled));
  // The extension is the folder's: typed once one is shown, not while
  // work runs.
  tell(window.control(kExtension), EM_SETREADONLY, window.work.busy || !window.listing, 0);
}

// The folder in its box, scrolled to its own name at the end, and in the
// title, as the taskbar shows it.
void showFolder(const Window& window, const Path& folder) {
  setText(window, kFolder, folder);
  const auto end = static_cast<WPARAM>(folder.size());
  tell(window.control(kFolder), EM_SETSEL, end, static_cast<LPARAM>(end));
  tell(window.control(kFolder), EM_SCROLLCARET, 0, 0);
  const std::wstring name = lastPartOf(folder);
  // As setText: the title before it stays where there is no memory.
  static_cast<void>(SetWindowTextW(window.hwnd, wideOf(titleWith(utf8Of((name.empty() ? folder : name).c_str()))).c_str()));
}

// The table's rows, the summary and the notices of `listing`.
// langswap-launch.exe, beside this program, by its full path.
Path launcherPath() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return L"langswap-launch.exe";
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return fileIn(folderPartOf(self), std::string_view("langswap-launch.exe"));
}

// The note of the row chosen in full below the table, or of the first row
// that says what to do.
void showRowNote(const Window& window) {
  const auto chosen = SendMessageW(window.control(kFiles), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  const std::optional<std::size_t> row =
      chosen >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(chosen)) : std::nullopt;
  setText(window, kRowNote, window.listing ? wideOf(rowNoteOf(*window.listing, row)) : std::wstring());
}

void show(Window& window, Listing listing) {
  const HWND files = window.control(kFiles);
  tell(files, WM_SETREDRAW, FALSE, 0);
  tell(files, LVM_DELETEALLITEMS, 0, 0);
  int index = 0;
  for (const WindowRow& row : listing.rows) {
    const std::wstring cells[] = {wideOf(row.name), wideOf(row.state), wideOf(row.note)};
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(cells[0].c_str());
    index = static_cast<int>(SendMessageW(files, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) break;  // no memory for the row: the summary still says it all
    for (int column = 1; column < 3; ++column) {
      item.iSubItem = column;
      item.pszText = const_cast<wchar_t*>(cells[column].c_str());
      tell(files, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
    ++index;
  }
  tell(files, WM_SETREDRAW, TRUE, 0);
  static_cast<void>(InvalidateRect(files, nullptr, TRUE));
  setText(window, kLaunch, wideOf(launchOptionOf(launcherPath(), realPathOf(listing.folder.c_str()))));
  // The language the game was last set to, chosen for the next press.
  if (listing.lastSet && *listing.lastSet > 0) {
    tell(window.control(kLanguage), CB_SETCURSEL, static_cast<WPARAM>(*listing.lastSet - 1), 0);
  }

  setText(window, kSummary, wideOf(listing.summary));
  // A static control breaks lines at CR LF.
  std::wstring notices;
  for (const wchar_t c : wideOf(listing.notices)) {
    notices += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
  }
  setText(window, kNotices, notices);
  // As the folder's listing has it: ".dat" for "dat" typed.
  if (textOf(window.control(kExtension)) != listing.extension) setText(window, kExtension, listing.extension);
  window.folder = listing.folder;
  showFolder(window, listing.folder);
  window.listing = std::move(listing);
  showRowNote(window);
}

// Runs `work` (for `goal`) on the worker thread, the controls disabled
// until its listing comes back (kDoneMessage).
void start(Window& window, Goal goal, std::function<Listing(const Hooks&)> work) {
  window.work = WorkState{true, false, false, goal};
  window.focusBeforeWork = GetFocus();
  window.done = 0;
  window.total = 0;
  enableControls(window);
  setText(window, kSummary, wideOf(workLine(goal)));
  setText(window, kNotices, L"");
  tell(window.control(kProgress), PBM_SETPOS, 0, 0);
  const HWND hwnd = window.hwnd;
  try {
    window.worker = std::jthread([&window, hwnd, work = std::move(work)](std::stop_token stop) {
      Hooks hooks;
      hooks.progress = [&window, hwnd](std::size_t done, std::size_t total) {
        window.done = done;
        window.total = total;
        if (!window.progressPosted.exchange(true)) {
          // Lost only with a full queue; the next file posts again.
          if (PostMessageW(hwnd, kProgressMessage, 0, 0) == 0) window.progressPosted = false;
        }
      };
      hooks.stop = [&stop] { return stop.stop_requested(); };
      // A failure is posted as a code: words for it would need memory, which
      // may be what failed.
      std::unique_ptr<Listing> listing;
      WPARAM failure = kWorked;
      try {
        listing = std::make_unique<Listing>(work(hooks));
      } catch (const std::bad_alloc&) {
        failure = kNoMemory;
      } catch (const std::exception&) {
        failure = kFailed;
      }
      // The window waits for this message before it closes; PostMessage fails
      // only while its queue is full, which empties, or once it is gone.
      while (PostMessageW(hwnd, kDoneMessage, failure, reinterpret_cast<LPARAM>(listing.get())) == 0) {
        if (IsWindow(hwnd) == 0) return;
        Sleep(20);
      }
      static_cast<void>(listing.release());
    });
  } catch (const std::system_error&) {
    // No thread to be had: nothing was done, and the window goes on.
    window.work = WorkState{};
    enableControls(window);
    setText(window, kSummary, wideOf(noThreadLine()));
  }
}

// Looks at the game that the first of `paths` stands for (a file given
// stands for its folder); the listing names those of the others that lie
// outside it.
void openPaths(Window& window, const std::vector<Path>& paths) {
  if (paths.empty()) return;
  std::vector<Path> given;
  for (const Path& path : paths) {
    const std::wstring full = openablePath(path.c_str());
    given.push_back(full.empty() ? path : full);
  }
  const Path folder = folderOf(given.front());
  if (!isFolder(folder.c_str())) {
    setText(window, kSummary, wideOf(noSuchFolderLine(pathShown(folder))));
    return;
  }
  showFolder(window, folder);
  start(window, Goal{}, [given](const Hooks& hooks) { return openGiven(given, hooks); });
}

void openPath(Window& window, const Path& path) { openPaths(window, {path}); }

// Looks at the folder again where the typed extension is another.
void applyExtension(Window& window) {
  static_cast<void>(KillTimer(window.hwnd, kExtensionTimer));  // none may be pending
  if (window.work.busy || !window.listing) return;
  const Path extension = extensionOf(textOf(window.control(kExtension)));
  if (extension == window.listing->extension) return;
  const Path folder = window.listing->folder;
  start(window, Goal{}, [folder, extension](const Hooks& hooks) { return chooseExtension(folder, extension, hooks); });
}

// "Set language" or "Back to original": every file of the table to `goal`,
// with the extension as typed (a new one is remembered and looked at first).
void pressFor(Window& window, Goal goal) {
  if (window.work.busy || !window.listing || window.listing->rows.empty()) return;
  static_cast<void>(KillTimer(window.hwnd, kExtensionTimer));  // the press takes it as typed
  const Path extension = extensionOf(textOf(window.control(kExtension)));
  start(window, goal, [listing = *window.listing, extension, goal](const Hooks& hooks) {
    return pressWith(listing, extension, goal, hooks);
  });
}

// The system's folder dialog, opened at the folder shown.
void chooseFolder(Window& window) {
  struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
  };
  IFileOpenDialog* raw = nullptr;
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw));
  if (FAILED(result)) {
    setText(window, kSummary, wideOf(noDialogLine()));
    return;
  }
  const std::unique_ptr<IFileOpenDialog, Releaser> dialog(raw);
  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options))) {
    // Without the options it would pick files: a failure here is a dialog
    // that would not do, and is said so below.
    result = dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  }
  if (FAILED(result)) {
    setText(window, kSummary, wideOf(noDialogLine()));
    return;
  }
  static_cast<void>(dialog->SetTitle(wideOf(window.words.chooserTitle).c_str()));
  if (!window.folder.empty()) {
    IShellItem* start = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(window.folder.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
      const std::unique_ptr<IShellItem, Releaser> held(start);
      static_cast<void>(dialog->SetFolder(start));  // where it cannot, it opens where it last did
    }
  }
  if (FAILED(dialog->Show(window.hwnd))) return;  // cancelled (or failed, which says the same)
  IShellItem* chosen = nullptr;
  if (FAILED(dialog->GetResult(&chosen))) return;
  const std::unique_ptr<IShellItem, Releaser> item(chosen);
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
    setText(window, kSummary, wideOf(notLocalLine()));
    return;
  }
  const Path folder = path;
  CoTaskMemFree(path);
  openPath(window, folder);
}

// The launch option on the clipboard, whole, for a launcher's settings.
void copyLaunchOption(const Window& window) {
  const std::wstring text = textOf(window.control(kLaunch));
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  // Where the clipboard cannot be had, the option stays selectable in its box.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return;
  void* at = GlobalLock(memory);
  if (at == nullptr || OpenClipboard(window.hwnd) == 0) {
    if (at != nullptr) static_cast<void>(GlobalUnlock(memory));
    static_cast<void>(GlobalFree(memory));
    return;
  }
  std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(at));
  static_cast<void>(GlobalUnlock(memory));
  static_cast<void>(EmptyClipboard());
  // Once set, the clipboard owns the memory.
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) static_cast<void>(GlobalFree(memory));
  static_cast<void>(CloseClipboard());
}

void createControls(Window& window) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  const WindowWords& words = window.words;
  const auto marked = [](const std::string& text) { return wideOf(mnemonicForWin32(text)); };
  const struct {
    Control id;
    const wchar_t* className;
    std::wstring text;
    DWORD style;
    DWORD exStyle;
  } controls[] = {
      {kFolderLabel, WC_STATICW, marked(words.folderLabel), SS_LEFT, 0},
      {kFolder, WC_EDITW, wideOf(words.noFolderShown), WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE},
      {kChoose, WC_BUTTONW, marked(words.chooseFolder), WS_TABSTOP | BS_PUSHBUTTON, 0},
      {kExtensionLabel, WC_STATICW, marked(words.extensionLabel), SS_LEFT, 0},
      {kExtension, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
      {kExtensionHint, WC_STATICW, wideOf(words.extensionHint), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0},
      {kFilesLabel, WC_STATICW, marked(words.filesLabel), SS_LEFT, 0},
      {kFiles, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
       WS_EX_CLIENTEDGE},
      // The chosen row's note in full, which the table's column may cut.
      {kRowNote, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0},
      {kLanguageLabel, WC_STATICW, marked(words.languageLabel), SS_LEFT, 0},
      {kLanguage, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0},
      {kSet, WC_BUTTONW, marked(words.setLanguage), WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
      {kOriginal, WC_BUTTONW, marked(words.backToOriginal), WS_TABSTOP | BS_PUSHBUTTON, 0},
      {kProgress, PROGRESS_CLASSW, L"", 0, 0},
      {kSummary, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0},
      {kNotices, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0},
      // A game launcher's option for the game open, which sets it at every
      // start: selectable, and copied whole by its button.
      {kLaunchLabel, WC_STATICW, marked(words.launchLabel), SS_LEFT, 0},
      {kLaunch, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE},
      {kCopy, WC_BUTTONW, marked(words.copyLaunch), WS_TABSTOP | BS_PUSHBUTTON, 0},
  };
  for (const auto& control : controls) {
    window.controls[static_cast<std::size_t>(control.id - kFolderLabel)] = CreateWindowExW(
        control.exStyle, control.className, control.text.c_str(), child | control.style, 0, 0, 0, 0, window.hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
  }

  const HWND files = window.control(kFiles);
  tell(files, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  std::wstring headers[] = {wideOf(words.fileColumn), wideOf(words.languageColumn), wideOf(words.noteColumn)};
  for (int column = 0; column < 3; ++column) {
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_SUBITEM;
    header.pszText = headers[column].data();
    header.iSubItem = column;
    tell(files, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&header));
  }
  for (const std::string& label : chooserLabels()) {
    const std::wstring text = wideOf(label);
    tell(window.control(kLanguage), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  const std::wstring cue = wideOf(words.chooseLanguage);
  tell(window.control(kLanguage), CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(cue.c_str()));
  tell(window.control(kProgress), PBM_SETRANGE32, 0, 1);
}

bool anyMissing(const Window& window) {
  return std::any_of(window.controls.begin(), window.controls.end(), [](HWND c) { return c == nullptr; });
}

LRESULT onCommand(Window& window, int id, int code) {
  switch (id) {
    case kChoose:
      if (code == BN_CLICKED && !window.work.busy) chooseFolder(window);
      return 0;
    case kCopy:
      if (code == BN_CLICKED) copyLaunchOption(window);
      return 0;
    case IDOK:
    case kSet: {  // Enter: the default button, where it may be pressed
      // Enter in the extension's box takes the extension, as its pause
      // does (a click on the button takes the focus first).
      if (GetFocus() == window.control(kExtension)) {
        applyExtension(window);
        return 0;
      }
      const auto chosen = SendMessageW(window.control(kLanguage), CB_GETCURSEL, 0, 0);
      if (code == BN_CLICKED && chosen != CB_ERR && IsWindowEnabled(window.control(kSet))) {
        pressFor(window, Goal{Goal::kLanguage, static_cast<int>(chosen) + 1});
      }
      return 0;
    }
    case kOriginal:
      if (code == BN_CLICKED && IsWindowEnabled(window.control(kOriginal))) {
        pressFor(window, Goal{Goal::kOriginal, 0});
      }
      return 0;
    case kLanguage:
      if (code == CBN_SELCHANGE) enableControls(window);
      return 0;
    case kExtension:
      // Where the timer cannot be had, the extension is taken at the next
      // press, which takes it as typed.
      if (code == EN_CHANGE) {
        static_cast<void>(
            SetTimer(window.hwnd, kExtensionTimer, static_cast<UINT>(kExtensionPause.count()), nullptr));
      }
      return 0;
    default:
      return 0;
  }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    window->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: {
      createControls(*window);
      if (anyMissing(*window)) return -1;  // CreateWindowEx fails, and wWinMain says so
      window->dpi = dpiOf(*window);
      takeFont(*window);
      sizeColumns(*window);
      // A size for the table and its columns, within the screen's work area.
      const SIZE size = withinScreen(hwnd, outerSize(*window, {window->units.x(340), window->units.y(250)}));
      static_cast<void>(
          SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
      layOut(*window);
      enableControls(*window);
      DragAcceptFiles(hwnd, TRUE);
      return 0;
    }
    case WM_SIZE:
      layOut(*window);
      return 0;
    case WM_GETMINMAXINFO: {
      if (window->controls[0] == nullptr) break;  // before the controls: the system's
      const SIZE smallest = outerSize(*window, smallestClient(*window));
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {smallest.cx, smallest.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Another monitor's DPI: its font, then the size the system proposes.
      window->dpi = HIWORD(wParam);
      takeFont(*window);
      sizeColumns(*window);
      const auto* proposed = reinterpret_cast<const RECT*>(lParam);
      static_cast<void>(SetWindowPos(hwnd, nullptr, proposed->left, proposed->top,
                                     proposed->right - proposed->left, proposed->bottom - proposed->top,
                                     SWP_NOZORDER | SWP_NOACTIVATE));
      layOut(*window);
      return 0;
    }
    case WM_SETTINGCHANGE:
      // The player changed the text size, or a setting that may change it.
      if (!sameFont(messageFont(*window), window->logFont)) {
        takeFont(*window);
        sizeColumns(*window);
        growToFit(*window);
        layOut(*window);
      }
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(kSet, DC_HASDEFID);
    case WM_COMMAND:
      return onCommand(*window, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
      if (notice->idFrom == static_cast<UINT_PTR>(kFiles) && notice->code == LVN_ITEMCHANGED) showRowNote(*window);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kExtensionTimer) {
        static_cast<void>(KillTimer(hwnd, kExtensionTimer));  // gone with the window otherwise
        applyExtension(*window);
      }
      return 0;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<Path> dropped;
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        if (!path.empty()) dropped.push_back(std::move(path));
      }
      DragFinish(drop);
      if (window->work.busy) {
        setText(*window, kSummary, wideOf(busyDropLine()));
      } else {
        openPaths(*window, dropped);
      }
      return 0;
    }
    case kProgressMessage: {
      window->progressPosted = false;
      const std::size_t total = window->total;
      const std::size_t done = window->done;
      // While it stops, the summary says so.
      if (!window->work.stopAsked) {
        setText(*window, kSummary, wideOf(workSummary(window->work.goal.value_or(Goal{}), done, total)));
      }
      if (total == 0) return 0;  // the game's files still looked for: no end yet
      tell(window->control(kProgress), PBM_SETRANGE32, 0,
           static_cast<LPARAM>(std::max<std::size_t>(total, 1)));
      tell(window->control(kProgress), PBM_SETPOS, static_cast<WPARAM>(done), 0);
      return 0;
    }
    case kDoneMessage: {
      std::unique_ptr<Listing> listing(reinterpret_cast<Listing*>(lParam));
      if (window->work.closeWhenDone) {
        static_cast<void>(DestroyWindow(hwnd));  // fails only for a window already gone
        return 0;
      }
      tell(window->control(kProgress), PBM_SETRANGE32, 0, 1);
      tell(window->control(kProgress), PBM_SETPOS, 1, 0);
      if (listing) {
        show(*window, workEnded(window->work, std::move(*listing)));
      } else {
        // The table stays as it was; the files are as their last look found
        // them or as the engine left them, each whole.
        window->work = WorkState{};
        setText(*window, kSummary, wideOf(wParam == kNoMemory ? noMemoryLine() : failedLine()));
      }
      enableControls(*window);
      if (window->focusBeforeWork != nullptr && IsWindowEnabled(window->focusBeforeWork)) {
        static_cast<void>(SetFocus(window->focusBeforeWork));
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Back in the window, the focus goes back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        window->focusWhenLeft = GetFocus();
      } else if (window->focusWhenLeft != nullptr && IsWindowEnabled(window->focusWhenLeft)) {
        static_cast<void>(SetFocus(window->focusWhenLeft));
        return 0;
      }
      break;
    case WM_CLOSE:
      // During work: it stops after the file in hand, and the window stays
      // to say what was left; closed again, it goes once that file is done.
      switch (closeAsked(window->work)) {
        case CloseDoes::kClose:
          static_cast<void>(DestroyWindow(hwnd));
          break;
        case CloseDoes::kStopAfterFile:
          window->worker.request_stop();
          setText(*window, kSummary, wideOf(stoppingLine()));
          break;
        case CloseDoes::kCloseAfterFile:
          break;
      }
      return 0;
    case WM_ENDSESSION:
      // Windows is ending the session: no file is left half changed.
      if (wParam != FALSE && window->work.busy) {
        window->worker.request_stop();
        window->worker.join();
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// COM on this thread while it lives, where it can be had.
struct ComSession {
  ComSession() : on(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  ~ComSession() {
    if (on) CoUninitialize();
  }
  bool on;
};

struct LocalFreeDeleter {
  void operator()(wchar_t** arguments) const { static_cast<void>(LocalFree(arguments)); }
};

// What the one argument asks for alone, --help or --version; nothing for
// anything else, which the window opens.
std::optional<std::wstring> askedAlone() {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreeDeleter> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  if (arguments == nullptr || count != 2) return std::nullopt;
  const std::wstring_view argument = arguments.get()[1];
  if (argument == L"--help") {
    return wideOf(tr("Start langswap.exe [FOLDER|FILE]\n"
                     "Opens the players' window on the game's folder, or on the folder of the file given. "
                     "See README.txt."));
  }
  if (argument == L"--version") return std::wstring(L"Start langswap " LANGSWAP_VERSION);
  return std::nullopt;
}

// Says what stopped the window from starting, where a player sees it.
int failed(const char* what) {
  static_cast<void>(MessageBoxW(nullptr, wideOf(tr(what)).c_str(), wideOf(tr("langswap")).c_str(), MB_OK | MB_ICONERROR));
  return 1;
}

int run(HINSTANCE instance, int show) {
  // Asked for alone, what it is: the window has no console to print to, so
  // a message box says it; status 0 once it is closed.
  if (const std::optional<std::wstring> about = askedAlone(); about) {
    static_cast<void>(MessageBoxW(nullptr, about->c_str(), wideOf(tr("langswap")).c_str(), MB_OK | MB_ICONINFORMATION));
    return 0;
  }
  INITCOMMONCONTROLSEX common{sizeof common,
                              ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  if (InitCommonControlsEx(&common) == 0) return failed("Windows' common controls could not be loaded.");
  // For the folder dialog; without COM the window still works by drops.
  const ComSession com;

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0) return failed("The window could not be made.");

  Window window;
  if (CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kClassName, wideOf(window.words.title).c_str(),
                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, nullptr, nullptr, instance, &window) == nullptr) {
    return failed("The window could not be made.");
  }
  static_cast<void>(ShowWindow(window.hwnd, show));  // returns whether it was visible before

  // What was given (Send To, or dropped on the program's icon), else the
  // game set last.
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<Path> given;
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    if (arguments[i][0] != L'\0') given.emplace_back(arguments[i]);
  }
  if (given.empty()) {
    if (const std::optional<Path> last = lastGame()) given.push_back(*last);
  }
  if (!given.empty()) {
    static_cast<void>(SetFocus(window.control(kLanguage)));
    openPaths(window, given);
  } else {
    setText(window, kSummary, wideOf(noFolderLine()));
    enableControls(window);
    static_cast<void>(SetFocus(window.control(kChoose)));
  }
  if (arguments != nullptr) static_cast<void>(LocalFree(arguments));

  MSG message{};
  for (BOOL got; (got = GetMessageW(&message, nullptr, 0, 0)) != 0;) {
    if (got == -1) break;  // only for an invalid window or message pointer, which these are not
    if (IsDialogMessageW(window.hwnd, &message) == 0) {
      static_cast<void>(TranslateMessage(&message));
      static_cast<void>(DispatchMessageW(&message));
    }
  }
  return 0;
}

}  // namespace
}  // namespace langswap

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  langswap::startTranslation();
  return langswap::run(instance, show);
}
