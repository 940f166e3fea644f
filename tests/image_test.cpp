#include "app/image.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "testsupport/images.hpp"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace langswap::test {
namespace {

struct StreamClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamClose>;

// A file that holds `bytes`, its stream at its start.
Stream streamOf(const Bytes& bytes) {
  Stream file(std::tmpfile());
  if (file && !bytes.empty()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::fflush(file.get());
    std::rewind(file.get());
  }
  return file;
}

#if !defined(_WIN32)
// A pipe that gives `bytes` and then ends: a file that cannot be mapped.
struct Pipe {
  Stream stream;
  std::thread writer;
  ~Pipe() { writer.join(); }
};

std::unique_ptr<Pipe> pipeOf(const Bytes& bytes) {
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
  auto pipe = std::make_unique<Pipe>();
  pipe->stream.reset(fdopen(ends[0], "rb"));
  pipe->writer = std::thread([bytes, fd = ends[1]] {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    close(fd);
  });
  return pipe;
}
#endif

TEST(LoadImage, ReadsEveryByte) {
  const Bytes bytes = buildImage(letterBlocks(), Bytes(100'000, 'z'));
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const auto file = streamOf(bytes);
  ASSERT_TRUE(file);
  const LoadedImage loaded = loadImage(file.get(), length);
  ASSERT_EQ(loaded.failure, LoadFailure::kNone);
  ASSERT_TRUE(loaded.image);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), loaded.image.get()));
#if !defined(_WIN32)
  EXPECT_TRUE(loaded.guard) << "a file is mapped";
  const auto pipe = pipeOf(bytes);
  ASSERT_TRUE(pipe && pipe->stream);
  const LoadedImage read = loadImage(pipe->stream.get(), length);
  ASSERT_EQ(read.failure, LoadFailure::kNone);
  ASSERT_TRUE(read.image);
  EXPECT_FALSE(read.guard) << "a pipe cannot be mapped, and is read";
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read.image.get()));
#endif
}

// The rest of a short read's buffer would be zeros in place of the file's
// tail, and so would the pages of a mapping past the file's end: no image
// may come of either.
TEST(LoadImage, GivesNoImageForAFileShorterThanItsLength) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{300}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    const auto file = streamOf(Bytes(size, 'a'));
    ASSERT_TRUE(file);
    const LoadedImage loaded = loadImage(file.get(), static_cast<std::uint32_t>(size) + 1);
    EXPECT_EQ(loaded.failure, LoadFailure::kShortRead);
    EXPECT_FALSE(loaded.image);
  }
#if !defined(_WIN32)
  const auto pipe = pipeOf(Bytes(300, 'a'));
  ASSERT_TRUE(pipe && pipe->stream);
  const LoadedImage read = loadImage(pipe->stream.get(), 301);
  EXPECT_EQ(read.failure, LoadFailure::kShortRead);
  EXPECT_FALSE(read.image);
#endif
}

#if !defined(_WIN32)

constexpr std::uint32_t kPage = 1u << 16;  // as large as any system's page
constexpr std::uint32_t kLength = 4 * kPage;

// Another program cuts the mapped file short, or cuts it and writes it out
// to its length again, around the scan's reads: a page that the file no
// longer had reads as zeros rather than ending the process, and the image
// is not whole whenever the scan read such a page or the file is shorter.
TEST(MappedImage, KnowsWhenTheFileWasCutShortUnderIt) {
  enum class Act { kCut, kRead, kGrow };
  const struct {
    std::string name;
    std::vector<Act> acts;
    bool whole;
  } cases[] = {
      {"nothing happens", {Act::kRead}, true},
      {"read past a cut", {Act::kCut, Act::kRead}, false},
      {"read past a cut, then the file grown back", {Act::kCut, Act::kRead, Act::kGrow}, false},
      {"cut after the last read", {Act::kRead, Act::kCut}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = streamOf(Bytes(kLength, 'a'));
    ASSERT_TRUE(file);
    const int fd = fileno(file.get());
    LoadedImage loaded = loadImage(file.get(), kLength);
    ASSERT_TRUE(loaded.image && loaded.guard);
    bool cut = false;
    for (const Act act : c.acts) {
      switch (act) {
        case Act::kCut:
          ASSERT_EQ(ftruncate(fd, kPage), 0);
          cut = true;
          break;
        case Act::kGrow:
          ASSERT_EQ(ftruncate(fd, kLength), 0);
          break;
        case Act::kRead:
          EXPECT_EQ(loaded.image[kPage - 1], 'a');
          EXPECT_EQ(loaded.image[kLength - 1], cut ? 0 : 'a');
          break;
      }
    }
    EXPECT_EQ(keptWhole(loaded, file.get(), kLength), c.whole);
  }
}

// A fault in another file's mapping is not the image's: it ends the process
// as it would without the guard.
TEST(MappedImageDeathTest, LeavesOtherFaultsAlone) {
  const auto file = streamOf(Bytes(kLength, 'a'));
  const auto other = streamOf(Bytes(kLength, 'b'));
  ASSERT_TRUE(file && other);
  EXPECT_DEATH(
      {
        // A setup that fails ends the process with 0: no death.
        const LoadedImage loaded = loadImage(file.get(), kLength);
        if (!loaded.guard) std::_Exit(0);
        void* map = mmap(nullptr, kLength, PROT_READ, MAP_PRIVATE, fileno(other.get()), 0);
        if (map == MAP_FAILED || ftruncate(fileno(other.get()), 0) != 0) std::_Exit(0);
        std::printf("%d\n", static_cast<volatile std::uint8_t*>(map)[kLength - 1]);
      },
      "");
}

#endif

}  // namespace
}  // namespace langswap::test
