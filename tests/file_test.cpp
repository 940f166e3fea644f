#include "engine/file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "testsupport/files.hpp"

namespace langswap::test {
namespace {

// A read that gets fewer bytes than it asked for, as at the end of a file
// that shrank, is a failed read: the caller would otherwise use bytes that
// the file never held.
TEST(ReadAt, IsTrueOnlyWhenEveryByteArrived) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite("abcdef", 1, 6, file.get()), 6u);
  ASSERT_EQ(std::fflush(file.get()), 0);
  const int fd = descriptorOf(file.get());
  std::uint8_t bytes[10] = {};
  EXPECT_TRUE(readAt(fd, 2, bytes, 4));
  EXPECT_EQ(bytes[0], 'c');
  EXPECT_EQ(bytes[3], 'f');
  EXPECT_FALSE(readAt(fd, 2, bytes, 5)) << "one byte short";
  EXPECT_FALSE(readAt(fd, 0, bytes, 10)) << "four bytes short";
  EXPECT_FALSE(readAt(fd, 6, bytes, 1)) << "at the end";
}

#if !defined(_WIN32)
// Whether the file system under `path` reads a file around the cache: an
// aligned read through a descriptor opened with O_DIRECT succeeds.
bool admitsDirectReads(const std::string& path) {
  // As the reader asks for it: O_DIRECT set on an open descriptor, which an
  // emulator may not pass on as a native system does.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const int flags = fcntl(fd, F_GETFL);
  // A system that says its alignment for direct reads, and says none (0),
  // allows none.
  struct statx info {};
  const bool saysNone = statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) == 0 &&
                        (info.stx_mask & STATX_DIOALIGN) != 0 &&
                        (info.stx_dio_mem_align == 0 || info.stx_dio_offset_align == 0);
  void* buffer = nullptr;
  const bool read = flags >= 0 && !saysNone && fcntl(fd, F_SETFL, flags | O_DIRECT) == 0 &&
                    (fcntl(fd, F_GETFL) & O_DIRECT) != 0 && posix_memalign(&buffer, 4096, 4096) == 0 &&
                    pread(fd, buffer, 4096, 0) > 0;
  std::free(buffer);
  close(fd);
  return read;
}
#endif

// The heads' reader gives the bytes that readAt gives, at every offset and
// length against the alignment of a direct read (512 and 4096 bytes): within
// a block, across one, at the file's end, past it, and larger than its
// buffer; with the file out of the cache (read around it where the file
// system allows) and in it (read from it). The descriptor's flags are as
// they were after each read, and where the file system reads around the
// cache, the reader still does after reads that succeeded.
TEST(ScatteredReader, GivesTheBytesThatReadAtGives) {
  const TestFolder disk("scattered");
  std::vector<std::filesystem::path> folders = {disk.path()};
#if !defined(_WIN32)
  // tmpfs, in a folder of this process's own, removed when the test ends.
  struct Removed {
    std::filesystem::path path;
    ~Removed() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } const shm{"/dev/shm/langswap-scattered-" + std::to_string(getpid())};
  std::error_code none;
  if (std::filesystem::create_directory(shm.path, none)) folders.push_back(shm.path);
#endif
  constexpr std::uint32_t kLength = 3 * 4096 + 1000;
  std::vector<std::uint8_t> image(kLength);
  for (std::uint32_t i = 0; i < kLength; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const struct {
    std::uint32_t offset;
    std::uint32_t size;
    bool whole;  // all the bytes are in the file
  } cases[] = {
      {0, 10, true},        {53, 20, true},       {500, 20, true},      {511, 2, true},
      {512, 10, true},      {4090, 20, true},     {4096, 10, true},     {8191, 1, true},
      {kLength - 20, 20, true}, {kLength - 1, 1, true}, {100, 9000, true}, {12000, 1288, true},
      {kLength - 5, 10, false}, {kLength, 1, false},
  };
  for (const std::filesystem::path& folder : folders) {
    SCOPED_TRACE(folder.string());
    const std::filesystem::path path = folder / "text.dat";
    {
      const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.string().c_str(), "wb"), &std::fclose);
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), out.get()), image.size());
    }
    // Closed before the file is removed, which Windows refuses while it is open.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.string().c_str(), "rb+"), &std::fclose);
    ASSERT_NE(file, nullptr);
    const int fd = descriptorOf(file.get());
    for (const bool cached : {false, true}) {
#if !defined(_WIN32)
      const int flags = fcntl(fd, F_GETFL);
      ASSERT_EQ(fsync(fd), 0);
      if (!cached) {
        ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
      }
#endif
      ScatteredReader reader(fd);
      for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", size " + std::to_string(c.size) +
                     (cached ? ", cached" : ", not cached"));
        std::vector<std::uint8_t> plain(c.size, 0xEE);
        std::vector<std::uint8_t> heads(c.size, 0xEE);
        ASSERT_EQ(readAt(fd, c.offset, plain.data(), c.size), c.whole);
#if !defined(_WIN32)
        if (!cached) {
        ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
      }
#endif
        EXPECT_EQ(reader.read(c.offset, heads.data(), c.size), c.whole);
        if (c.whole) {
          EXPECT_TRUE(heads == plain);
          EXPECT_TRUE(std::equal(heads.begin(), heads.end(), image.begin() + c.offset));
        }
#if !defined(_WIN32)
        EXPECT_EQ(fcntl(fd, F_GETFL), flags) << "the descriptor was not given its flags back";
        if (c.whole && !cached && admitsDirectReads(path.string())) {
          EXPECT_TRUE(reader.direct()) << "a read around the cache fell back";
        }
#endif
      }
    }
    file.reset();
    std::filesystem::remove(path);
  }
}

// A lock that another program holds is waited for; a file system that
// cannot lock lets the run go on without; any other error is no answer, and
// never a licence to write unlocked.
TEST(LockingAfter, WaitsOnlyForAHeldLockAndGoesOnOnlyWhereNoneCanBeHad) {
  const struct {
    unsigned long error;
    Locking expected;
  } cases[] = {
#if defined(_WIN32)
      {ERROR_LOCK_VIOLATION, Locking::kInUse},
      {ERROR_NOT_SUPPORTED, Locking::kCannotLock},
      {ERROR_INVALID_FUNCTION, Locking::kCannotLock},
      {ERROR_NOT_ENOUGH_MEMORY, Locking::kFailed},
      {ERROR_NETNAME_DELETED, Locking::kFailed},
      {ERROR_ACCESS_DENIED, Locking::kFailed},
#else
      {EACCES, Locking::kInUse},
      {EAGAIN, Locking::kInUse},
      {ENOLCK, Locking::kCannotLock},
      {EINVAL, Locking::kCannotLock},
      {EOPNOTSUPP, Locking::kCannotLock},
      {ENOSYS, Locking::kCannotLock},
      {ENOMEM, Locking::kFailed},
      {EIO, Locking::kFailed},
      {EBADF, Locking::kFailed},
      {EINTR, Locking::kFailed},  // tried again before it is asked
#endif
  };
  for (const auto& [error, expected] : cases) {
    EXPECT_EQ(lockingAfter(error), expected) << "error " << error;
  }
}

// Why an open failed, as the players' words tell it: no such file, a folder,
// a file or folder that may not be changed, one that another program holds.
TEST(OpenFailureAfter, TellsWhyAFileCouldNotBeOpened) {
  const struct {
    unsigned long error;
    OpenFailure expected;
  } cases[] = {
#if defined(_WIN32)
      {ERROR_FILE_NOT_FOUND, OpenFailure::kMissing},
      {ERROR_PATH_NOT_FOUND, OpenFailure::kMissing},
      {ERROR_INVALID_NAME, OpenFailure::kMissing},
      {ERROR_SHARING_VIOLATION, OpenFailure::kHeldOpen},
      {ERROR_LOCK_VIOLATION, OpenFailure::kHeldOpen},
      {ERROR_ACCESS_DENIED, OpenFailure::kDenied},
      {ERROR_WRITE_PROTECT, OpenFailure::kDenied},
      {ERROR_TOO_MANY_OPEN_FILES, OpenFailure::kTooManyOpen},
      {ERROR_NOT_ENOUGH_MEMORY, OpenFailure::kOther},
#else
      {ENOENT, OpenFailure::kMissing},
      {ENOTDIR, OpenFailure::kMissing},
      {EISDIR, OpenFailure::kFolder},
      {EACCES, OpenFailure::kDenied},
      {EPERM, OpenFailure::kDenied},
      {EROFS, OpenFailure::kDenied},
      {ETXTBSY, OpenFailure::kHeldOpen},
      {EMFILE, OpenFailure::kTooManyOpen},
      {ENFILE, OpenFailure::kTooManyOpen},
#endif
  };
  for (const auto& [error, expected] : cases) {
    EXPECT_EQ(openFailureAfter(error), expected) << "error " << error;
  }
}

}  // namespace
}  // namespace langswap::test
