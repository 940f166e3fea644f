// The players' window, "Start langswap.exe", used as a player uses it: started
// on a game folder as Send To starts it, its controls found by class and
// text, a language chosen, its buttons clicked, the keyboard alone, the
// folder dialog, and the window closed, through the controls' own messages
// from this process. The table of another process is read through memory
// lent in that process. A screenshot of the window after each step lands in
// the build folder: copied from the screen, as under Wine PrintWindow draws
// nothing into a bitmap of another process.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "testsupport/files.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder of this program: the build's, where "Start langswap.exe" stands
// and the screenshots go.
fs::path buildFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return fs::path(path).parent_path();
}

// --- PNG, for the screenshots: RGB rows in stored deflate blocks. ---

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(Bytes& png, const char type[4], const Bytes& data) {
  putBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  putBigEndian(png, crc32(png.data() + start, png.size() - start));
}

// `rgb` holds height rows of width pixels, 3 bytes each.
Bytes encodePng(std::uint32_t width, std::uint32_t height, const Bytes& rgb) {
  Bytes raw;  // each row after its filter byte, 0: none
  const std::size_t stride = std::size_t{width} * 3;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(y * stride),
               rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  Bytes zlib = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
    zlib.push_back(at + size >= raw.size() ? 1 : 0);  // the last block, stored
    const auto length = static_cast<std::uint16_t>(size);
    for (const std::uint16_t half : {length, static_cast<std::uint16_t>(~length)}) {
      zlib.push_back(static_cast<std::uint8_t>(half & 0xFF));
      zlib.push_back(static_cast<std::uint8_t>(half >> 8));
    }
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    if (size == 0) break;
  }
  std::uint32_t a = 1, b = 0;  // Adler-32
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian(zlib, (b << 16) | a);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  putBigEndian(header, width);
  putBigEndian(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", {});
  return png;
}

// --- The window and its controls, from outside. ---

std::wstring classOf(HWND hwnd) {
  wchar_t name[256] = {};
  return std::wstring(name, static_cast<std::size_t>(GetClassNameW(hwnd, name, 256)));
}

// A control's text through WM_GETTEXT, which the system carries between
// processes.
std::wstring textOf(HWND hwnd) {
  const auto length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// Without the '&' that marks a mnemonic: what a screen reader says.
std::wstring nameOf(HWND hwnd) {
  std::wstring text = textOf(hwnd);
  if (const auto at = text.find(L'&'); at != std::wstring::npos) text.erase(at, 1);
  return text;
}

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

// Waits, at most `limit`, until `done` holds; whether it did.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

using Row = std::array<std::wstring, 3>;  // File, Language, What happened

// The desktop of the tests' windows.
constexpr wchar_t kDesktop[] = L"langswap-window-test";

class PlayersWindow {
 public:
  // Starts "Start langswap.exe" with `arguments` (none: as double-clicked)
  // and waits for its window; the records go under `state`.
  PlayersWindow(const std::wstring& arguments, const fs::path& state) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", state.c_str());
    std::wstring command = L"\"" + (buildFolder() / L"Start langswap.exe").wstring() + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring desktop = kDesktop;
    startup.lpDesktop = desktop.data();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process_)) {
      ADD_FAILURE() << "Start langswap.exe did not start: error " << GetLastError();
      return;
    }
    waitFor([this] {
      EnumWindows(
          [](HWND hwnd, LPARAM self) {
            auto* window = reinterpret_cast<PlayersWindow*>(self);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner != window->process_.dwProcessId || classOf(hwnd) != L"langswap.window") return TRUE;
            window->main_ = hwnd;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(this));
      return main_ != nullptr && IsWindowVisible(main_);
    });
    if (main_ == nullptr) ADD_FAILURE() << "no window of class langswap.window";
  }
  PlayersWindow(const PlayersWindow&) = delete;
  PlayersWindow& operator=(const PlayersWindow&) = delete;
  ~PlayersWindow() {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }

  HWND main() const { return main_; }

  // The child of `className` whose text, without its '&', is `name`; the
  // first of its class where `name` is empty.
  HWND find(const std::wstring& className, const std::wstring& name = L"") const {
    for (HWND child = GetWindow(main_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (classOf(child) == className && (name.empty() || nameOf(child) == name)) return child;
    }
    ADD_FAILURE() << "no " << utf8(className) << " \"" << utf8(name) << "\"";
    return nullptr;
  }

  // The control right after the label `label`, which a screen reader names
  // it by.
  HWND labelledBy(const std::wstring& label) const { return GetWindow(find(WC_STATICW, label), GW_HWNDNEXT); }

  // The one-line summary: the static control after the progress bar, where
  // a screen reader reads it.
  HWND summary() const { return GetWindow(find(PROGRESS_CLASSW), GW_HWNDNEXT); }
  HWND notices() const { return GetWindow(summary(), GW_HWNDNEXT); }

  // Waits until the summary reads `expected`, and says what it read last.
  ::testing::AssertionResult summaryBecomes(const std::wstring& expected) const {
    std::wstring last;
    if (waitFor([&] { return (last = textOf(summary())) == expected; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the summary reads \"" << utf8(last) << "\", not \"" << utf8(expected) << "\"";
  }

  // The table's rows, cell by cell, read through memory lent in the
  // window's process, where the list view writes them.
  std::vector<Row> rows() const {
    const HWND list = find(WC_LISTVIEWW);
    constexpr std::size_t kChars = 1024;
    const SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
    auto* remote = static_cast<std::uint8_t*>(
        VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote == nullptr) {
      ADD_FAILURE() << "no memory lent in the window's process: error " << GetLastError();
      return {};
    }
    std::vector<Row> rows(static_cast<std::size_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
    for (std::size_t row = 0; row < rows.size(); ++row) {
      for (int column = 0; column < 3; ++column) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        item.cchTextMax = kChars;
        std::wstring text(kChars, L'\0');
        SIZE_T moved = 0;
        if (!WriteProcessMemory(process_.hProcess, remote, &item, sizeof item, &moved)) {
          ADD_FAILURE() << "WriteProcessMemory: error " << GetLastError();
          break;
        }
        const auto length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
        if (!ReadProcessMemory(process_.hProcess, remote + sizeof(LVITEMW), text.data(),
                               kChars * sizeof(wchar_t), &moved)) {
          ADD_FAILURE() << "ReadProcessMemory: error " << GetLastError();
          break;
        }
        text.resize(static_cast<std::size_t>(length));
        rows[row][static_cast<std::size_t>(column)] = text;
      }
    }
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return rows;
  }

  // The combo box's choices, through CB_GETLBTEXT, which the system carries
  // between processes.
  std::vector<std::wstring> choices() const {
    const HWND combo = find(WC_COMBOBOXW);
    std::vector<std::wstring> items;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (WPARAM i = 0; i < static_cast<WPARAM>(std::max<LRESULT>(count, 0)); ++i) {
      std::wstring text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
      text.resize(static_cast<std::size_t>(
          SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      items.push_back(text);
    }
    return items;
  }

  // Chooses the `index`th language as a mouse would: the selection, and the
  // notification the combo box sends its window.
  void chooseLanguage(int index) const {
    const HWND combo = find(WC_COMBOBOXW);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(main_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
  }

  void click(const std::wstring& button) const { SendMessageW(find(WC_BUTTONW, button), BM_CLICK, 0, 0); }

  // The control that has the keyboard's focus in the window's thread.
  HWND focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(process_.dwThreadId, &info) ? info.hwndFocus : nullptr;
  }

  // A key pressed and let go where the focus is, as the keyboard posts it.
  void press(WPARAM key) const {
    const HWND target = focus();
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 1 | (3u << 30));
  }

  // What is wrong with the layout: a control that leaves the client area,
  // or two that overlap.
  std::vector<std::string> layoutFaults() const {
    RECT client{};
    GetClientRect(main_, &client);
    MapWindowPoints(main_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::vector<std::pair<HWND, RECT>> placed;
    std::vector<std::string> faults;
    const auto name = [](HWND hwnd) { return utf8(classOf(hwnd)) + " \"" + utf8(nameOf(hwnd)) + "\""; };
    for (HWND child = GetWindow(main_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT rect{};
      GetWindowRect(child, &rect);
      RECT inside{};
      if (!IntersectRect(&inside, &rect, &client) || !EqualRect(&inside, &rect)) {
        faults.push_back(name(child) + " leaves the window");
      }
      for (const auto& [other, otherRect] : placed) {
        if (IntersectRect(&inside, &rect, &otherRect)) {
          faults.push_back(name(child) + " overlaps " + name(other));
        }
      }
      placed.emplace_back(child, rect);
    }
    return faults;
  }

  // Each button and label whose words do not fit in it, as the window's
  // font draws them (the system's message font, at 96 DPI): each would show
  // cut off.
  std::vector<std::string> cutWords() const {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)> font(
        CreateFontIndirectW(&metrics.lfMessageFont), &DeleteObject);
    const auto release = [](HDC dc) { ReleaseDC(nullptr, dc); };
    const std::unique_ptr<std::remove_pointer_t<HDC>, decltype(release)> dc(GetDC(nullptr), release);
    const HGDIOBJ before = SelectObject(dc.get(), font.get());
    std::vector<std::string> cut;
    for (HWND child = GetWindow(main_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      const std::wstring text = textOf(child);
      const bool button = classOf(child) == WC_BUTTONW;
      const bool label = classOf(child) == WC_STATICW && (text.ends_with(L":") || text.ends_with(L"\uFF1A"));
      if (!button && !label) continue;
      RECT needs{};
      DrawTextW(dc.get(), text.c_str(), -1, &needs, DT_CALCRECT | DT_SINGLELINE);
      RECT has{};
      GetClientRect(child, &has);
      const LONG room = has.right - (button ? 6 : 0);  // a button's edges and focus frame
      if (needs.right > room) {
        cut.push_back(utf8(text) + ": " + std::to_string(needs.right) + " pixels in " + std::to_string(room));
      }
    }
    SelectObject(dc.get(), before);
    return cut;
  }

  int height(HWND hwnd) const {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect.bottom - rect.top;
  }

  // The window, or another of its process, as the screen shows it, saved as
  // a PNG in the build folder: window-<name>.png.
  void screenshot(const std::wstring& name, HWND shown = nullptr) const {
    // Painted whole, and the paint given time to reach the screen.
    if (shown == nullptr) shown = main_;
    RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::this_thread::sleep_for(200ms);
    RECT rect{};
    GetWindowRect(shown, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    const HDC screen = GetDC(nullptr);
    EXPECT_TRUE(BitBlt(dc, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY))
        << "error " << GetLastError();
    ReleaseDC(nullptr, screen);
    GdiFlush();
    Bytes rgb;
    const auto* bgra = static_cast<const std::uint8_t*>(pixels);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
      rgb.insert(rgb.end(), {bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]});
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    writeBytes(buildFolder() / (L"window-" + name + L".png"),
              encodePng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgb));
  }

  // Closes the window as its close box does; whether the program ended,
  // with status 0, within `limit`.
  ::testing::AssertionResult closes(std::chrono::milliseconds limit = 10s) const {
    PostMessageW(main_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return ::testing::AssertionFailure() << "still running " << limit.count() << " ms after WM_CLOSE";
    }
    DWORD status = 1;
    GetExitCodeProcess(process_.hProcess, &status);
    if (status != 0) return ::testing::AssertionFailure() << "ended with status " << status;
    return ::testing::AssertionSuccess();
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
};

// A game folder and a folder for the records, fresh, under the temporary
// folder.
class WindowTest : public ::testing::Test {
 protected:
  // The windows go on a desktop of their own, this thread's too: under Wine
  // a desktop of its own is drawn on the display of the process that first
  // needs it, the test's virtual one, whatever became of the default
  // desktop before, and in one window of its own, with no window manager
  // to wait for.
  static void SetUpTestSuite() {
    const wchar_t size[] = L"1280x1024";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", kDesktop, REG_SZ,
                              size, sizeof size),
              ERROR_SUCCESS);
    const HDESK desktop = CreateDesktopW(kDesktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(desktop, nullptr) << "error " << GetLastError();
    ASSERT_TRUE(SetThreadDesktop(desktop)) << "error " << GetLastError();
  }

  void SetUp() override {
    root_ = fs::temp_directory_path() / (std::string("langswap window ") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(game());
    fs::create_directories(state());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path game() const { return root_ / L"My Game"; }
  fs::path state() const { return root_ / L"state"; }
  std::wstring quotedGame() const { return L"\"" + game().wstring() + L"\""; }

  fs::path root_;
};

const Blocks kBlocks = letterBlocks();

// Blocks 0 and 8 exchanged: a file that is Korean when first met, which is
// then its original.
Blocks koreanFirst() {
  Blocks blocks = letterBlocks();
  std::swap(blocks[0].flag, blocks[8].flag);
  return blocks;
}

// Started on a folder, the window lists its game files, each original; with
// ".dat" typed, those alone; French chosen and "Set language" clicked, each
// is French, bytes and rows; "Back to original", each is as it was. Closed,
// it ends; started again, it remembers the folder's extension.
TEST_F(WindowTest, SetsEveryFileToTheChosenLanguageAndBack) {
  const Bytes original = buildImage(kBlocks);
  const Bytes korean = buildImage(koreanFirst());
  // In a folder of the game's own: the game's folder stands for it too.
  const fs::path hangul = game() / L"dlc" / L"text" / L"\uD55C\uAD6D\uC5B4.dat";
  fs::create_directories(hangul.parent_path());
  writeBytes(game() / L"menu.dat", original);
  writeBytes(game() / L"items.dat", korean);
  writeBytes(hangul, original);
  writeBytes(game() / L"menu.bak", original);  // a game file, but not of the extension
  writeBytes(game() / L"readme.txt", Bytes(40, 'r'));
  {
    PlayersWindow window(quotedGame(), state());
    ASSERT_NE(window.main(), nullptr);
    ASSERT_TRUE(window.summaryBecomes(L"4 files, all original."));
    EXPECT_EQ(textOf(window.find(WC_EDITW)), game().wstring());
    EXPECT_EQ(window.rows(), (std::vector<Row>{{L"items.dat", L"original", L""},
                                               {L"menu.bak", L"original", L""},
                                               {L"menu.dat", L"original", L""},
                                               {L"dlc\\text\\\uD55C\uAD6D\uC5B4.dat", L"original", L""}}));
    EXPECT_EQ(textOf(window.notices()),
              L"The text files of My Game are in its top folder and dlc\\text.\r\n"
              L"4 files were met for the first time: the languages they were in then are kept as their "
              L"originals.\r\n");
    // The launch option for the game, ready to copy: langswap-launch.exe
    // beside the window, by its full path, and the game's.
    const std::wstring launch = textOf(window.labelledBy(L"Launch option:"));
    EXPECT_TRUE(launch.starts_with((buildFolder() / L"langswap-launch.exe").wstring() + L" again ")) << utf8(launch);
    EXPECT_NE(launch.find(fs::canonical(game()).wstring()), std::wstring::npos) << utf8(launch);
    EXPECT_TRUE(launch.ends_with(L" -- %command%")) << utf8(launch);
    // Each language in its own words, UTF-16 in the control.
    EXPECT_EQ(window.choices(), (std::vector<std::wstring>{
                                    L"English (US) (en-US)", L"Fran\u00E7ais (fr)", L"Italiano (it)",
                                    L"Deutsch (de)", L"Espa\u00F1ol (es)", L"Portugu\u00EAs (Brasil) (pt-BR)",
                                    L"Espa\u00F1ol (Latinoam\u00E9rica) (es-419)", L"\uD55C\uAD6D\uC5B4 (ko)",
                                    L"\u4E2D\u6587\uFF08\u7E41\u9AD4\uFF09 (zh-Hant)"}));
    // No language chosen yet: only "Back to original" may be pressed.
    EXPECT_FALSE(IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")));
    EXPECT_TRUE(IsWindowEnabled(window.find(WC_BUTTONW, L"Back to original")));
    EXPECT_EQ(window.layoutFaults(), std::vector<std::string>{});
    window.screenshot(L"1-opened");

    // "dat" typed: ".dat", remembered for the folder, and its files alone,
    // once the typing pauses.
    const HWND extension = window.labelledBy(L"Extension:");
    EXPECT_EQ(GetWindowLongW(extension, GWL_STYLE) & ES_READONLY, 0);
    for (const wchar_t c : std::wstring(L"dat")) PostMessageW(extension, WM_CHAR, c, 1);
    ASSERT_TRUE(window.summaryBecomes(L"3 files, all original."));
    EXPECT_EQ(textOf(extension), L".dat");
    EXPECT_EQ(window.rows().size(), 3u);

    window.chooseLanguage(1);
    EXPECT_TRUE(IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")));
    window.click(L"Set language");
    ASSERT_TRUE(window.summaryBecomes(L"All 3 files are French now."));
    EXPECT_EQ(window.rows(), (std::vector<Row>{{L"items.dat", L"French", L"French now."},
                                               {L"menu.dat", L"French", L"French now."},
                                               {L"dlc\\text\\\uD55C\uAD6D\uC5B4.dat", L"French", L"French now."}}));
    EXPECT_EQ(readBytes(game() / L"menu.dat"), swapHeads(original, kBlocks, 2));
    EXPECT_EQ(readBytes(hangul), swapHeads(original, kBlocks, 2));
    EXPECT_EQ(readBytes(game() / L"items.dat"), swapHeads(korean, koreanFirst(), 2));
    EXPECT_EQ(readBytes(game() / L"menu.bak"), original);
    EXPECT_TRUE(IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")));
    window.screenshot(L"2-french");

    window.click(L"Back to original");
    ASSERT_TRUE(window.summaryBecomes(L"All 3 files are original now."));
    EXPECT_EQ(window.rows(), (std::vector<Row>{{L"items.dat", L"original", L"original now."},
                                               {L"menu.dat", L"original", L"original now."},
                                               {L"dlc\\text\\\uD55C\uAD6D\uC5B4.dat", L"original", L"original now."}}));
    EXPECT_EQ(readBytes(game() / L"menu.dat"), original);
    EXPECT_EQ(readBytes(hangul), original);
    EXPECT_EQ(readBytes(game() / L"items.dat"), korean);
    EXPECT_EQ(readBytes(game() / L"menu.bak"), original);
    window.screenshot(L"3-original");
    EXPECT_TRUE(window.closes());
  }
  PlayersWindow again(quotedGame(), state());
  ASSERT_TRUE(again.summaryBecomes(L"3 files, all original."));
  EXPECT_EQ(textOf(again.labelledBy(L"Extension:")), L".dat");
  EXPECT_TRUE(again.closes());
}

// Started on a file, as Send To starts it, it shows the file's folder. Each
// control that shows no name of its own has its label right before it,
// where a screen reader takes its name from; Tab goes through every control
// a player works in, in order; arrows choose a language and Enter presses
// the default button, "Set language".
TEST_F(WindowTest, WorksByKeyboardAloneAndNamesEachControl) {
  writeBytes(game() / L"menu.dat", buildImage(kBlocks));
  PlayersWindow window(L"\"" + (game() / L"menu.dat").wstring() + L"\"", state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(window.summaryBecomes(L"1 file: original."));
  EXPECT_EQ(textOf(window.find(WC_EDITW)), game().wstring());
  const struct {
    const wchar_t* label;
    const wchar_t* className;
  } labelled[] = {{L"Game folder:", WC_EDITW},
                  {L"Extension:", WC_EDITW},
                  {L"Files:", WC_LISTVIEWW},
                  {L"Language:", WC_COMBOBOXW},
                  {L"Launch option:", WC_EDITW}};
  for (const auto& control : labelled) {
    const HWND next = window.labelledBy(control.label);
    EXPECT_EQ(classOf(next), control.className) << utf8(control.label);
  }
  // The focus starts on the language; Tab goes round every control once.
  const HWND combo = window.find(WC_COMBOBOXW);
  EXPECT_EQ(window.focus(), combo);
  // "Set language" is disabled until a language is chosen: Tab passes it.
  const std::vector<HWND> order = {window.find(WC_BUTTONW, L"Back to original"),
                                   window.labelledBy(L"Launch option:"),
                                   window.find(WC_BUTTONW, L"Copy"),
                                   window.find(WC_EDITW),
                                   window.find(WC_BUTTONW, L"Choose folder\u2026"),
                                   window.labelledBy(L"Extension:"),
                                   window.find(WC_LISTVIEWW),
                                   combo};
  std::vector<HWND> visited;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const HWND before = window.focus();
    window.press(VK_TAB);
    waitFor([&] { return window.focus() != before; }, 2s);
    visited.push_back(window.focus());
  }
  EXPECT_EQ(visited, order);
  // Down twice from no choice: the second language, French; Enter sets it.
  window.press(VK_DOWN);
  window.press(VK_DOWN);
  ASSERT_TRUE(waitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == 1; }, 2s));
  ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")) != 0; }, 2s));
  window.press(VK_RETURN);
  ASSERT_TRUE(window.summaryBecomes(L"The file is French now."));
  EXPECT_EQ(readBytes(game() / L"menu.dat"), swapHeads(buildImage(kBlocks), kBlocks, 2));
  window.screenshot(L"4-keyboard");
  EXPECT_TRUE(window.closes());
}

// The system's message font, the one the player's text size sets, `scale`
// times as large for as long as it lives; the font before it comes back
// after.
class MessageFont {
 public:
  // `scale` times as large; in the font `face` where one is given, as a
  // Korean system's text is in a font that has Hangul.
  explicit MessageFont(double scale, const std::wstring& face = L"") {
    saved_.cbSize = sizeof saved_;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof saved_, &saved_, 0);
    NONCLIENTMETRICSW larger = saved_;
    larger.lfMessageFont.lfHeight = static_cast<LONG>(larger.lfMessageFont.lfHeight * scale);
    if (!face.empty()) face.copy(larger.lfMessageFont.lfFaceName, LF_FACESIZE - 1);
    // Kept in the registry, where a process that starts reads it.
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof larger, &larger,
                                      SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
  }
  MessageFont(const MessageFont&) = delete;
  MessageFont& operator=(const MessageFont&) = delete;
  ~MessageFont() {
    SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof saved_, &saved_,
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  }

 private:
  NONCLIENTMETRICSW saved_{};
};

// The display's DPI in Wine's settings, for the processes started while it
// lives; Wine's own, 96, after.
class WineDpi {
 public:
  explicit WineDpi(DWORD dpi) {
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi),
              ERROR_SUCCESS);
  }
  WineDpi(const WineDpi&) = delete;
  WineDpi& operator=(const WineDpi&) = delete;
  ~WineDpi() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels"); }

 private:
  static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
};

// Started at a larger text size, or at 144 DPI, the window's controls are
// as much larger, each in its place.
TEST_F(WindowTest, ScalesWithTheTextSizeAndTheDpi) {
  writeBytes(game() / L"menu.dat", buildImage(kBlocks));
  const auto setHeight = [&](double textScale, DWORD dpi, const std::wstring& shot) {
    const MessageFont font(textScale);
    const WineDpi wineDpi(dpi);
    PlayersWindow window(quotedGame(), state());
    if (window.main() == nullptr) return 0;  // a failure already
    EXPECT_TRUE(window.summaryBecomes(L"1 file: original."));
    EXPECT_EQ(window.layoutFaults(), std::vector<std::string>{});
    if (!shot.empty()) window.screenshot(shot);
    const int height = window.height(window.find(WC_BUTTONW, L"Set language"));
    EXPECT_TRUE(window.closes());
    return height;
  };
  const int normal = setHeight(1, 96, L"");
  EXPECT_GE(setHeight(1.5, 96, L"5-larger-text"), normal * 13 / 10);
  EXPECT_GE(setHeight(1, 144, L"6-dpi-144"), normal * 14 / 10);
}

// The folder dialog of the window's process, once it shows.
HWND folderDialog() {
  HWND dialog = nullptr;
  waitFor([&] {
    EnumWindows(
        [](HWND hwnd, LPARAM found) {
          if (classOf(hwnd) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
          *reinterpret_cast<HWND*>(found) = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    return dialog != nullptr;
  });
  return dialog;
}

// Double-clicked, with no folder: it says how to give one, and nothing can
// be pressed; "Choose folder" opens the system's folder dialog, owned by
// the window, and the folder chosen there is listed.
TEST_F(WindowTest, WithoutAFolderSaysHowToGiveOneAndTheDialogGivesIt) {
  writeBytes(game() / L"menu.dat", buildImage(kBlocks));
  PlayersWindow window(L"", state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(
      window.summaryBecomes(L"No folder yet: press Choose folder, or drop the game's folder on this window."));
  EXPECT_EQ(textOf(window.find(WC_EDITW)), L"None yet");
  EXPECT_FALSE(IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")));
  EXPECT_FALSE(IsWindowEnabled(window.find(WC_BUTTONW, L"Back to original")));
  EXPECT_TRUE(IsWindowEnabled(window.find(WC_BUTTONW, L"Choose folder\u2026")));
  window.screenshot(L"0-no-folder");

  // Posted: the dialog runs in the click's handler until it closes.
  PostMessageW(window.find(WC_BUTTONW, L"Choose folder\u2026"), BM_CLICK, 0, 0);
  const HWND dialog = folderDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), window.main());
  EXPECT_EQ(textOf(dialog), L"Choose the game's folder");
  SendMessageW(GetDlgItem(dialog, 1152), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(game().c_str()));  // "File name"
  window.screenshot(L"0-folder-dialog", dialog);
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(window.summaryBecomes(L"1 file: original."));
  EXPECT_EQ(textOf(window.find(WC_EDITW)), game().wstring());
  EXPECT_TRUE(window.closes());
}

// A folder without a game text file says what to do, and nothing can be
// pressed.
TEST_F(WindowTest, AFolderWithoutGameFilesSaysWhatToDo) {
  writeBytes(game() / L"readme.txt", Bytes(20, 'r'));
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(
      window.summaryBecomes(L"No game text file is in this folder or the folders in it: choose the game's folder."));
  EXPECT_FALSE(IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")));
  EXPECT_FALSE(IsWindowEnabled(window.find(WC_BUTTONW, L"Back to original")));
  EXPECT_TRUE(window.closes());
}

// Asked for its help or its version alone, it has no console to print to:
// it shows the text in a message box of its own, opens no window, and ends
// with status 0 once the box is closed.
TEST_F(WindowTest, AnswersHelpAndVersionInAMessageBox) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"--help",
       L"Start langswap.exe [FOLDER|FILE]\nOpens the players' window on the game's folder, or on the folder "
       L"of the file given. See README.txt."},
      {L"--version", L"Start langswap " LANGSWAP_VERSION}};
  struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
  };
  for (const auto& [argument, expected] : cases) {
    std::wstring command = L"\"" + (buildFolder() / L"Start langswap.exe").wstring() + L"\" " + argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring desktop = kDesktop;
    startup.lpDesktop = desktop.data();
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started))
        << "error " << GetLastError();
    const std::unique_ptr<void, HandleCloser> process(started.hProcess), thread(started.hThread);
    // The program's first visible top-level window: the box, a dialog.
    HWND box = nullptr;
    const auto findBox = [&] {
      for (HWND hwnd = GetTopWindow(nullptr); hwnd != nullptr; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == started.dwProcessId && IsWindowVisible(hwnd)) box = hwnd;
      }
      return box != nullptr;
    };
    ASSERT_TRUE(waitFor(findBox)) << utf8(argument) << ": no message box";
    EXPECT_EQ(classOf(box), L"#32770") << utf8(argument);
    EXPECT_EQ(textOf(box), L"langswap") << utf8(argument);
    EXPECT_EQ(textOf(GetDlgItem(box, 0xFFFF)), expected) << utf8(argument);  // the box's text
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0) << utf8(argument) << ": still running";
    DWORD status = 1;
    GetExitCodeProcess(process.get(), &status);
    EXPECT_EQ(status, 0u) << utf8(argument);
  }
}

// Closed while it sets many files, it stops after the file in hand and
// stays to say what was left: every file whole, French or original, and not
// all of them French; closed again, it ends.
TEST_F(WindowTest, ClosedWhileWorkingStopsAndSaysWhatWasLeft) {
  const Bytes original = buildImage(kBlocks);
  const Bytes french = swapHeads(original, kBlocks, 2);
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i) {
    writeBytes(game() / (L"text" + std::to_wstring(1000 + i) + L".dat"), original);
  }
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(window.summaryBecomes(L"200 files, all original."));
  window.chooseLanguage(1);
  window.click(L"Set language");
  // While it works, nothing can be pressed, and the window answers at once.
  EXPECT_EQ(textOf(window.summary()), L"Setting the files to French\u2026");
  for (const wchar_t* button : {L"Set language", L"Back to original", L"Choose folder\u2026"}) {
    EXPECT_FALSE(IsWindowEnabled(window.find(WC_BUTTONW, button))) << utf8(button);
  }
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutW(window.main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
  // Closed once the first file is done.
  const HWND progress = window.find(PROGRESS_CLASSW);
  ASSERT_TRUE(waitFor([&] { return SendMessageW(progress, PBM_GETPOS, 0, 0) >= 1; }));
  const auto start = std::chrono::steady_clock::now();
  SendMessageW(window.main(), WM_CLOSE, 0, 0);
  const std::wstring closed =
      L"The window was closed during the work: it stopped after the file in hand, and every file is whole. "
      L"Press Set language again to finish, or close the window.\r\n";
  ASSERT_TRUE(waitFor([&] { return textOf(window.notices()).starts_with(closed); }, 60s)) << utf8(textOf(window.notices()));
  std::cout << utf8(textOf(window.summary())) << " "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
            << " ms after WM_CLOSE\n";
  int changed = 0;
  for (int i = 0; i < kFiles; ++i) {
    const Bytes bytes = readBytes(game() / (L"text" + std::to_wstring(1000 + i) + L".dat"));
    EXPECT_TRUE(bytes == original || bytes == french) << i;
    changed += bytes == french ? 1 : 0;
  }
  EXPECT_GE(changed, 1);
  EXPECT_LT(changed, kFiles);
  EXPECT_EQ(textOf(window.summary()), std::to_wstring(changed) + L" of 200 files " + (changed == 1 ? L"is" : L"are") +
                                          L" French now; " + std::to_wstring(kFiles - changed) + L" are not.");
  EXPECT_TRUE(IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")));
  window.screenshot(L"7-stopped");
  EXPECT_TRUE(window.closes());
}

// The extension typed and a button pressed at once, before the typing's
// pause: the press takes the extension as typed, never the old listing.
TEST_F(WindowTest, APressTakesTheExtensionAsTyped) {
  const Bytes original = buildImage(kBlocks);
  writeBytes(game() / L"menu.dat", original);
  writeBytes(game() / L"menu.bak", original);
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(window.summaryBecomes(L"2 files, all original."));
  const HWND extension = window.labelledBy(L"Extension:");
  SendMessageW(extension, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"dat"));
  window.chooseLanguage(1);
  window.click(L"Set language");
  ASSERT_TRUE(window.summaryBecomes(L"The file is French now."));
  EXPECT_EQ(window.rows(), (std::vector<Row>{{L"menu.dat", L"French", L"French now."}}));
  EXPECT_EQ(readBytes(game() / L"menu.dat"), swapHeads(original, kBlocks, 2));
  EXPECT_EQ(readBytes(game() / L"menu.bak"), original);
  EXPECT_TRUE(window.closes());
}

// Enter in the extension's box takes the extension, as GTK's window does,
// and presses no button.
TEST_F(WindowTest, EnterInTheExtensionTakesIt) {
  const Bytes original = buildImage(kBlocks);
  writeBytes(game() / L"menu.dat", original);
  writeBytes(game() / L"menu.bak", original);
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(window.summaryBecomes(L"2 files, all original."));
  window.chooseLanguage(1);
  ASSERT_TRUE(IsWindowEnabled(window.find(WC_BUTTONW, L"Set language")));
  const HWND extension = window.labelledBy(L"Extension:");
  PostMessageW(extension, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(extension, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  ASSERT_TRUE(waitFor([&] { return window.focus() == extension; }, 2s));
  for (const wchar_t c : std::wstring(L"dat")) PostMessageW(extension, WM_CHAR, c, 1);
  window.press(VK_RETURN);
  ASSERT_TRUE(window.summaryBecomes(L"1 file: original."));
  EXPECT_EQ(window.rows(), (std::vector<Row>{{L"menu.dat", L"original", L""}}));
  EXPECT_EQ(readBytes(game() / L"menu.dat"), original);
  EXPECT_TRUE(window.closes());
}

// A file that the game holds: its advice reads whole below the table, as
// the row's note, where the column cuts it; the row chosen shows its own.
TEST_F(WindowTest, ARowsAdviceReadsWholeBelowTheTable) {
  const Bytes original = buildImage(kBlocks);
  writeBytes(game() / L"held.dat", original);
  writeBytes(game() / L"menu.dat", original);
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(window.summaryBecomes(L"2 files, all original."));
  const HWND note = GetWindow(window.find(WC_LISTVIEWW), GW_HWNDNEXT);
  EXPECT_EQ(textOf(note), L"");
  {
    const HeldFile held(game() / L"held.dat");
    window.chooseLanguage(1);
    window.click(L"Set language");
    ASSERT_TRUE(window.summaryBecomes(L"1 of 2 files is French now; 1 is not."));
  }
  EXPECT_EQ(window.rows(), (std::vector<Row>{{L"held.dat", L"in use", L"the game has it open: close the game and try again."},
                                             {L"menu.dat", L"French", L"French now."}}));
  EXPECT_EQ(textOf(note), L"held.dat: the game has it open: close the game and try again.");
  EXPECT_EQ(window.layoutFaults(), std::vector<std::string>{});
  window.screenshot(L"8-held");
  EXPECT_TRUE(window.closes());
}

// In a French or a Korean player's session (LANG as a desktop sets it, its
// locale made for the test: the ctests window.fr_FR and window.ko_KR), the
// window's buttons, summaries and table are in the player's words, and the
// buttons found by those words set the game and bring it back.
TEST_F(WindowTest, SpeaksThePlayersLanguage) {
  struct Words {
    std::string lang;
    std::wstring font;  // the system's font for its text, where the language needs one
    std::wstring setLanguage, back, opened, original, set, french, frenchNote, broughtBack, originalNote;
  };
  const Words languages[] = {
      {"fr_FR.UTF-8", L"", L"D\u00E9finir la langue", L"Retour \u00E0 l'original", L"2 fichiers, tous d'origine.",
       L"d'origine", L"Les deux fichiers sont maintenant en fran\u00E7ais.", L"fran\u00E7ais",
       L"maintenant en fran\u00E7ais.", L"Les deux fichiers sont maintenant d'origine.", L"maintenant d'origine."},
      {"ko_KR.UTF-8", L"Noto Sans CJK KR", L"\uC5B8\uC5B4 \uC124\uC815(S)", L"\uC6D0\uBCF8\uC73C\uB85C \uB418\uB3CC\uB9AC\uAE30(B)",
       L"\uD30C\uC77C 2\uAC1C: \uC6D0\uBCF8.", L"\uC6D0\uBCF8",
       L"\uB450 \uD30C\uC77C \uBAA8\uB450 \uC774\uC81C \uD504\uB791\uC2A4\uC5B4 \uC0C1\uD0DC\uC785\uB2C8\uB2E4.",
       L"\uD504\uB791\uC2A4\uC5B4", L"\uC774\uC81C \uD504\uB791\uC2A4\uC5B4 \uC0C1\uD0DC\uC785\uB2C8\uB2E4.",
       L"\uB450 \uD30C\uC77C \uBAA8\uB450 \uC774\uC81C \uC6D0\uBCF8 \uC0C1\uD0DC\uC785\uB2C8\uB2E4.",
       L"\uC774\uC81C \uC6D0\uBCF8 \uC0C1\uD0DC\uC785\uB2C8\uB2E4."},
  };
  const char* lang = std::getenv("LANG");
  const Words* words = nullptr;
  for (const Words& w : languages) {
    if (lang != nullptr && w.lang == lang) words = &w;
  }
  ASSERT_NE(words, nullptr) << "LANG is " << (lang == nullptr ? "unset" : lang)
                            << ": run by the ctests window.fr_FR and window.ko_KR";
  const Bytes original = buildImage(kBlocks);
  writeBytes(game() / L"items.dat", original);
  writeBytes(game() / L"menu.dat", original);
  const MessageFont font(1.0, words->font);
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(window.summaryBecomes(words->opened));
  EXPECT_EQ(window.rows(), (std::vector<Row>{{L"items.dat", words->original, L""}, {L"menu.dat", words->original, L""}}));
  window.chooseLanguage(1);
  window.click(words->setLanguage);
  ASSERT_TRUE(window.summaryBecomes(words->set));
  EXPECT_EQ(window.rows(), (std::vector<Row>{{L"items.dat", words->french, words->frenchNote},
                                             {L"menu.dat", words->french, words->frenchNote}}));
  EXPECT_EQ(readBytes(game() / L"menu.dat"), swapHeads(original, kBlocks, 2));
  EXPECT_EQ(window.layoutFaults(), std::vector<std::string>{});
  window.screenshot(L"10-" + std::wstring(words->lang.begin(), words->lang.end()));
  window.click(words->back);
  ASSERT_TRUE(window.summaryBecomes(words->broughtBack));
  EXPECT_EQ(window.rows(), (std::vector<Row>{{L"items.dat", words->original, words->originalNote},
                                             {L"menu.dat", words->original, words->originalNote}}));
  EXPECT_EQ(readBytes(game() / L"menu.dat"), original);
  EXPECT_EQ(readBytes(game() / L"items.dat"), original);
  EXPECT_TRUE(window.closes());
}

// In each language the window speaks (the ctests window.words.*, each in a
// session of that language), every button and label shows its words whole
// and every control stays in its place, in a font that has the language's
// letters, as a system in that language has.
TEST_F(WindowTest, ShowsEachLabelWhole) {
  const char* lang = std::getenv("LANG");
  const std::string locale = lang == nullptr ? "" : lang;
  const std::wstring face = locale.starts_with("ko") ? L"Noto Sans CJK KR"
                            : locale.starts_with("zh") ? L"Noto Sans CJK TC"
                                                       : L"";
  writeBytes(game() / L"menu.dat", buildImage(kBlocks));
  writeBytes(game() / L"items.dat", buildImage(kBlocks));
  const MessageFont font(1.0, face);
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(waitFor([&] { return window.rows().size() == 2; }));
  // The Language column shows a word alone, as a cell does: German's
  // "Original", where its sentences say "im Original".
  const std::pair<const char*, const wchar_t*> originals[] = {
      {"en", L"original"}, {"fr", L"d'origine"}, {"it", L"originale"}, {"de", L"Original"},
      {"es", L"original"}, {"pt", L"original"}, {"ko", L"\uC6D0\uBCF8"}, {"zh", L"\u539F\u59CB\u8A9E\u8A00"}};
  for (const auto& [language, original] : originals) {
    if (!locale.starts_with(language)) continue;
    for (const Row& row : window.rows()) EXPECT_EQ(utf8(row[1]), utf8(original)) << locale;
  }
  EXPECT_EQ(window.cutWords(), std::vector<std::string>{}) << locale;
  EXPECT_EQ(window.layoutFaults(), std::vector<std::string>{}) << locale;
  window.screenshot(L"11-" + std::wstring(locale.begin(), locale.end()));
  EXPECT_TRUE(window.closes());
}

// At 200% (192 DPI), the window's smallest size fits a 1280x800 screen,
// every control in its place; as the system keeps a window to its smallest
// size when it is sized smaller.
TEST_F(WindowTest, AtTwiceTheDpiItsSmallestSizeFitsASmallScreen) {
  writeBytes(game() / L"held.dat", buildImage(kBlocks));
  const WineDpi wineDpi(192);
  PlayersWindow window(quotedGame(), state());
  ASSERT_NE(window.main(), nullptr);
  ASSERT_TRUE(window.summaryBecomes(L"1 file: original."));
  window.screenshot(L"9-dpi-192");
  SetWindowPos(window.main(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT smallest{};
  ASSERT_TRUE(GetWindowRect(window.main(), &smallest));
  const LONG width = smallest.right - smallest.left;
  const LONG height = smallest.bottom - smallest.top;
  std::cout << "smallest window at 192 DPI: " << width << "x" << height << "\n";
  EXPECT_GT(width, 100);
  EXPECT_LE(width, 1280);
  EXPECT_LE(height, 800);
  EXPECT_EQ(window.layoutFaults(), std::vector<std::string>{});
  window.screenshot(L"9-dpi-192-smallest");
  EXPECT_TRUE(window.closes());
}

}  // namespace
}  // namespace langswap::test
