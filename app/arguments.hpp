// The characters of the command line: UTF-16 on Windows, so that a path
// reaches the file system as typed whatever the code page; bytes elsewhere.
#pragma once

namespace langswap {

#if defined(_WIN32)
using ArgChar = wchar_t;
#else
using ArgChar = char;
#endif

}  // namespace langswap
