// The characters of paths and of the command line: UTF-16 on Windows, so
// that a path reaches the file system as typed whatever the code page; bytes
// elsewhere.
#pragma once

namespace langswap {

#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

}  // namespace langswap
