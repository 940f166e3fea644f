#include "engine/scan.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>

#include "engine/file.hpp"

namespace langswap {

Outcome scanPieces(std::uint32_t length, int language, std::span<std::uint8_t> buffer,
                   const ReadBytes& read, Scan& exchange, FlagWrites& writes) {
  assert(buffer.size() >= kFlagSize);
  FlagTable flags;
  switch (walkChain(length, flags, read)) {
    case Chain::kBroken:
      return Outcome::kNoChain;
    case Chain::kUnread:
      return Outcome::kCannotRead;
    case Chain::kWhole:
      break;
  }
  return scanPiecesFrom(flags, length, language, buffer, read, exchange, writes);
}

Outcome scanPiecesFrom(const FlagTable& flags, std::uint32_t length, int language,
                       std::span<std::uint8_t> buffer, const ReadBytes& read, Scan& exchange,
                       FlagWrites& writes) {
  exchange = startScan(flags, language);
  Scan scan = exchange;
  const auto capacity = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), length));
  // Each piece begins with the few bytes of the one before from where the
  // scan is free on (fewer than a flag's), and the image's next bytes follow.
  // Those kept are fewer than the buffer holds, so each round reads at least
  // one new byte, and the loop reaches the image's end.
  Piece piece{buffer.data(), kChainStart, 0, false};
  for (;;) {
    const std::uint32_t kept = piece.size;
    const std::uint32_t next = piece.at + kept;
    const std::uint32_t more = std::min(capacity - kept, length - next);
    if (!read(next, buffer.data() + kept, more)) return Outcome::kCannotRead;
    piece.size = kept + more;
    piece.endsImage = next + more == length;
    FlagWrite write;
    while (nextWrite(scan, piece, write)) recordWrite(writes, write.offset);
    if (piece.endsImage) return Outcome::kDone;
    const std::uint32_t consumed = scan.freeAt - piece.at;
    std::memmove(buffer.data(), buffer.data() + consumed, piece.size - consumed);
    piece.at = scan.freeAt;
    piece.size -= consumed;
  }
}

Outcome scanFile(int fd, std::uint32_t length, int language, FileScan& scan) {
  if (!scan.offsets) return Outcome::kOutOfMemory;
  const std::uint32_t size = std::max(std::min(kPieceSize, length), kFlagSize);
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
  if (!buffer) return Outcome::kOutOfMemory;
  // The ten heads lie anywhere in the file: read around the cache, they
  // leave the read-ahead of the pass that follows whole.
  FlagTable flags;
  {
    ScatteredReader heads(fd);
    const auto readHead = [&heads](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count) {
      return heads.read(offset, bytes, count);
    };
    const Chain chain = walkChain(length, flags, readHead);
    if (chain == Chain::kBroken) return Outcome::kNoChain;
    if (chain == Chain::kUnread) return Outcome::kCannotRead;
  }
  const auto read = [fd](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count) {
    return readAt(fd, offset, bytes, count);
  };
  return scanPiecesFrom(flags, length, language, std::span(buffer.get(), size), read, scan.exchange,
                        scan.writes);
}

}  // namespace langswap
