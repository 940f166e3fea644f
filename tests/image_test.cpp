#include "app/image.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "testsupport/images.hpp"

namespace langswap::test {
namespace {

struct StreamClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A stream that holds `bytes` and stands at its start.
std::unique_ptr<std::FILE, StreamClose> streamOf(const Bytes& bytes) {
  std::unique_ptr<std::FILE, StreamClose> file(std::tmpfile());
  if (file && !bytes.empty()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
  }
  return file;
}

TEST(LoadImage, ReadsEveryByte) {
  const Bytes bytes = buildImage(letterBlocks(), Bytes(100'000, 'z'));
  const auto file = streamOf(bytes);
  ASSERT_TRUE(file);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const LoadedImage loaded = loadImage(file.get(), length);
  ASSERT_EQ(loaded.failure, LoadFailure::kNone);
  ASSERT_TRUE(loaded.image);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), loaded.image.get()));
}

// The rest of a short read's buffer would be zeros in place of the file's
// tail: no image may come of it, whether small or mapped.
TEST(LoadImage, GivesNoImageForAShortRead) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{300}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    const auto file = streamOf(Bytes(size, 'a'));
    ASSERT_TRUE(file);
    const LoadedImage loaded = loadImage(file.get(), static_cast<std::uint32_t>(size) + 1);
    EXPECT_EQ(loaded.failure, LoadFailure::kShortRead);
    EXPECT_FALSE(loaded.image);
  }
}

}  // namespace
}  // namespace langswap::test
