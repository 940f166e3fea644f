// What the tests of the journals share: a file opened as a run opens it,
// and a journal with one of its numbers changed and its check made right.
#pragma once

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "engine/bytes.hpp"
#include "engine/crc32.hpp"
#include "engine/file.hpp"
#include "testsupport/images.hpp"

namespace langswap::test {

// A descriptor of the file open for reading and writing, as a run has it.
inline Descriptor openForUpdate(const std::filesystem::path& path) {
#if defined(_WIN32)
  return Descriptor(_wopen(path.c_str(), _O_RDWR | _O_BINARY));
#else
  return Descriptor(open(path.c_str(), O_RDWR));
#endif
}

// `journal` with the number at `at` set to `value` and the CRC-32 at its
// end made right again: whole to its check, whatever the number says.
inline Bytes resealed(Bytes journal, std::size_t at, std::uint32_t value) {
  putLittleEndian(journal.data() + at, value);
  const std::size_t checked = journal.size() - 4;
  putLittleEndian(journal.data() + checked, crc32Of(journal.data(), checked));
  return journal;
}

}  // namespace langswap::test
