// Another program's use of memory, for the busy-machine case of
// bench/run.sh: takes the given MiB (512 by default), writes to every page
// of them so that the system really hands each one over, frees them and
// exits. Run before each timed command, it leaves the machine's memory as a
// game, a browser or a build leaves it: used, then freed.
#include <cstddef>
#include <cstdlib>

int main(int argc, char* argv[]) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
  const std::size_t size = mib << 20;
  auto* bytes = static_cast<unsigned char*>(std::malloc(size));
  if (bytes == nullptr) return 1;
  // Through a volatile pointer, so that the compiler keeps every write.
  volatile unsigned char* pages = bytes;
  for (std::size_t at = 0; at < size; at += 4096) pages[at] = 1;
  std::free(bytes);
  return 0;
}
