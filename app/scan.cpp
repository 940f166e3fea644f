#include "app/scan.hpp"

#include <memory>
#include <new>

#include "app/file.hpp"

namespace langswap {

ScanResult scanFile(int fd, std::uint32_t length, int language, Scan& scan, FlagWrites& writes) {
  const std::uint32_t size = std::max(std::min(kPieceSize, length), kFlagSize);
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
  if (!buffer) return ScanResult::kNoMemory;
  const auto read = [fd](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count) {
    return readAt(fd, offset, bytes, count);
  };
  return scanImage(length, language, std::span(buffer.get(), size), read, scan, writes);
}

}  // namespace langswap
