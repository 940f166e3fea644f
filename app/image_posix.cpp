#include "app/image.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace langswap {

// The guard, at the foot of the stack that SIGBUS is handled on, in one
// mapping of its own. The handler finds it through sigaltstack: the system
// holds the way to it, and no static variable does.
struct PageGuard {
  std::uintptr_t begin = 0;  // the image's pages, [begin, end)
  std::uintptr_t end = 0;
  std::uintptr_t page = 0;  // the size of a page
  volatile std::sig_atomic_t missing = 0;
  struct sigaction previousAction {};
  stack_t previousStack{};
  std::size_t size = 0;  // of the mapping that holds the guard and the stack
};

void ImageRelease::operator()(std::uint8_t* bytes) const noexcept {
  if (mapped != 0) {
    munmap(bytes, mapped);
  } else {
    std::free(bytes);
  }
}

void PageGuardEnd::operator()(PageGuard* guard) const noexcept {
  sigaction(SIGBUS, &guard->previousAction, nullptr);
  sigaltstack(&guard->previousStack, nullptr);
  const std::size_t size = guard->size;
  guard->~PageGuard();
  munmap(guard, size);
}

namespace {

// Room for the handler, and for a sanitizer's report of another fault.
constexpr std::size_t kSignalStack = std::size_t{64} << 10;

// A SIGBUS that the kernel raised for an address of the image: the file no
// longer has that page (another program truncated it under the mapping) or
// cannot give it (an I/O error). Zeros are mapped over that page and every
// one after it, which the scan then reads, and the guard notes it. Any other
// SIGBUS gets the action it would have had without the guard. Only system
// calls here: sigaltstack and mmap are not on POSIX's list of
// async-signal-safe functions, but they are plain system calls, which take
// no lock of the process's.
void onBusError(int, siginfo_t* info, void*) {
  stack_t stack{};
  PageGuard* guard = nullptr;
  if (sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) == 0) {
    guard = static_cast<PageGuard*>(stack.ss_sp);
  }
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // si_code > 0: a fault, not a signal that a program sent.
  if (guard != nullptr && info->si_code > 0 && at >= guard->begin && at < guard->end) {
    const std::uintptr_t page = at & ~(guard->page - 1);
    if (mmap(reinterpret_cast<void*>(page), guard->end - page, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      guard->missing = 1;
      return;
    }
  }
  // Not the image's: the action in place before the guard takes it. A fault
  // comes again by itself when the handler returns; a signal that a program
  // sent is sent again.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGBUS, guard != nullptr ? &guard->previousAction : &standard, nullptr);
  if (info->si_code <= 0) raise(SIGBUS);
}

// Guards the `length` bytes of the image at `bytes`; null where the handler
// cannot be set up.
PageGuard* guardPages(const std::uint8_t* bytes, std::uint32_t length) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return nullptr;
  const std::size_t size = std::max(kSignalStack, static_cast<std::size_t>(SIGSTKSZ));
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  auto* guard = new (map) PageGuard;
  guard->begin = reinterpret_cast<std::uintptr_t>(bytes);
  guard->page = static_cast<std::uintptr_t>(page);
  guard->end = (guard->begin + length + guard->page - 1) & ~(guard->page - 1);
  guard->size = size;
  stack_t stack{};
  stack.ss_sp = map;
  stack.ss_size = size;
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (sigaltstack(&stack, &guard->previousStack) != 0) {
    munmap(map, size);
    return nullptr;
  }
  if (sigaction(SIGBUS, &action, &guard->previousAction) != 0) {
    sigaltstack(&guard->previousStack, nullptr);
    munmap(map, size);
    return nullptr;
  }
  return guard;
}

// Where the system would set memory aside for the whole of a private
// writable mapping, and by its default rule refuse a file larger than its
// memory, it is asked not to: only the pages that the scan writes take
// memory of their own. Where it sets memory aside regardless (strict
// overcommit), a file it cannot cover is not mapped, and then not read.
#if defined(MAP_NORESERVE)
constexpr int kNoReserve = MAP_NORESERVE;
#else
constexpr int kNoReserve = 0;
#endif

}  // namespace

// Mapped privately and writable, and not populated ahead (which would copy
// every page): the scan reads the system's cache of the file in place, and
// its writes copy only the pages they touch. A file of length 0 (which mmap
// refuses), one on a file system that cannot map files (ENODEV), and one
// whose mapping the run could not guard are read into a buffer instead.
LoadedImage mapImage(std::FILE* file, std::uint32_t length) {
  if (length == 0) return {};
  void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | kNoReserve, fileno(file), 0);
  if (map == MAP_FAILED) return {};
  Image image(static_cast<std::uint8_t*>(map), ImageRelease{length});
  std::unique_ptr<PageGuard, PageGuardEnd> guard(guardPages(image.get(), length));
  if (!guard) return {};
  // Pages past the file's end would read as zeros, or fault: a file that is
  // shorter than its measured length is not whole, as a short read.
  struct stat now {};
  if (fstat(fileno(file), &now) != 0 || now.st_size < off_t{length}) {
    return {nullptr, LoadFailure::kShortRead, nullptr};
  }
  return {std::move(image), LoadFailure::kNone, std::move(guard)};
}

bool keptWhole(LoadedImage& loaded, std::FILE* file, std::uint32_t length) {
  if (!loaded.guard) return true;
  const bool missing = loaded.guard->missing != 0;
  // From here on no code of the run reads the image: the writes hand its
  // spans to the system, which reports a page gone missing as a failed write
  // (undone), not by a signal.
  loaded.guard.reset();
  struct stat now {};
  return !missing && fstat(fileno(file), &now) == 0 && now.st_size == off_t{length};
}

}  // namespace langswap
