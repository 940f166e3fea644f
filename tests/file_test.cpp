#include "engine/file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#endif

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
