#include "app/file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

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

}  // namespace
}  // namespace langswap::test
