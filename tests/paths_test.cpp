#include "engine/paths.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/folder.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace langswap::test {
namespace {

// A full path of exactly `size` characters that begins with `start`.
std::wstring pathOf(const std::wstring& start, std::size_t size) {
  return start + std::wstring(size - start.size(), L'a');
}

// The folder a path lies in, the root's own and a bare name's included, in
// this system's paths.
TEST(FolderPartOf, IsAllBeforeTheLastSeparatorButAtTheRoot) {
  const auto path = [](const char* text) { return Path(text, text + std::char_traits<char>::length(text)); };
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
#if defined(_WIN32)
      {"C:\\Games\\text\\menu.dat", "C:\\Games\\text"},
      {"C:\\menu.dat", "C:\\"},
      {"C:/Games/menu.dat", "C:/Games"},
#endif
      {"/games/text/menu.dat", "/games/text"},
      {"/menu.dat", "/"},
      {"menu.dat", "."},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(folderPartOf(path(c.path)) == path(c.folder)) << c.path;
  }
}

// A path's last part, and a folder's path without the separators it ends
// in (as a shell's completion leaves them), a root's own kept.
TEST(LastPartOf, IsAllAfterTheLastSeparatorAndAFolderEndsInNone) {
  const auto path = [](const char* text) { return Path(text, text + std::char_traits<char>::length(text)); };
  const struct {
    const char* path;
    const char* last;
    const char* trimmed;
  } cases[] = {
#if defined(_WIN32)
      {R"(C:\Games\My Game\)", "", R"(C:\Games\My Game)"},
      {R"(C:\)", "", R"(C:\)"},
      {R"(C:\\)", "", R"(C:\)"},
#endif
      {"/games/My Game/", "", "/games/My Game"},
      {"/games/My Game//", "", "/games/My Game"},
      {"/games/text/menu.dat", "menu.dat", "/games/text/menu.dat"},
      {"/", "", "/"},
      {"//", "", "/"},
      {"menu.dat", "menu.dat", "menu.dat"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(lastPartOf(path(c.path)) == path(c.last)) << c.path;
    EXPECT_TRUE(withoutEndSeparators(path(c.path)) == path(c.trimmed)) << c.path;
  }
}

TEST(LongPathForm, PrefixesFullPathsOf260CharactersOrMore) {
  const std::wstring share = LR"(\\server\share\)";
  const struct {
    std::wstring full;
    std::wstring openable;
  } cases[] = {
      {pathOf(LR"(C:\)", 259), pathOf(LR"(C:\)", 259)},
      {pathOf(LR"(C:\)", 260), LR"(\\?\)" + pathOf(LR"(C:\)", 260)},
      {pathOf(LR"(C:\)", 261), LR"(\\?\)" + pathOf(LR"(C:\)", 261)},
      {pathOf(share, 259), pathOf(share, 259)},
      {pathOf(share, 300), LR"(\\?\UNC\server\share\)" + pathOf(share, 300).substr(share.size())},
      {pathOf(LR"(\\.\C:\)", 300), LR"(\\?\C:\)" + pathOf(LR"(\\.\C:\)", 300).substr(7)},
      {pathOf(LR"(\\?\C:\)", 300), pathOf(LR"(\\?\C:\)", 300)},
      {pathOf(LR"(\\?\UNC\server\share\)", 300), pathOf(LR"(\\?\UNC\server\share\)", 300)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(longPathForm(c.full), c.openable) << c.full.size() << " characters";
  }
}

#if defined(_WIN32)
// Relative paths are made full against the current folder first, so that a
// short name in a deep folder gets the prefix that its full path needs.
TEST(OpenablePath, DecidesOnTheFullPath) {
  wchar_t saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(LR"(C:\windows)"));
  const struct {
    std::wstring typed;
    std::wstring openable;
  } cases[] = {
      {L"text.dat", LR"(C:\windows\text.dat)"},
      {L"C:text.dat", LR"(C:\windows\text.dat)"},
      {LR"(..\text.dat)", LR"(C:\text.dat)"},
      {L"game/text/../text.dat", LR"(C:\windows\game\text.dat)"},
      {LR"(\\server\share\text.dat)", LR"(\\server\share\text.dat)"},
      {LR"(\\?\C:\game/../text.dat)", LR"(\\?\C:\game/../text.dat)"},
      {std::wstring(250, L'a'), LR"(\\?\C:\windows\)" + std::wstring(250, L'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openablePath(c.typed.c_str()), c.openable) << c.typed.size() << " characters";
  }
  SetCurrentDirectoryW(saved);
}
#endif

}  // namespace
}  // namespace langswap::test
