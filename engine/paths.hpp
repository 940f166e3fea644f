// Windows paths of any length.
#pragma once

#include <string>
#include <string_view>

namespace langswap {

// The form in which Windows opens the full path `full` (as GetFullPathNameW
// gives it) whatever its length: a path of fewer than 260 characters as it
// is, a longer one with the \\?\ prefix, which lifts the limit whatever the
// system's long-path setting and the C runtime (\\?\UNC\ for a share, and
// \\?\ in place of the device prefix \\.\).
std::wstring longPathForm(std::wstring_view full);

#if defined(_WIN32)
// `typed` made full against the current folder and put in longPathForm; a
// path that already has the \\?\ prefix as it is. Empty when Windows cannot
// make it full.
std::wstring openablePath(const wchar_t* typed);
#endif

}  // namespace langswap
