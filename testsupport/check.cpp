#include "testsupport/check.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/changes.hpp"
#include "engine/scan.hpp"
#include "patch/flags.hpp"
#include "testsupport/reference.hpp"

namespace langswap::test {

std::string checkInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size - 1 > UINT32_MAX) return {};
  const int language = 1 + data[0] % 9;
  std::array<std::uint32_t, 3> room{};
  FlagWrites writes{std::span(room).first(data[0] / 9 % 4)};
  const std::vector<std::uint8_t> image(data + 1, data + size);
  const auto length = static_cast<std::uint32_t>(image.size());
  std::vector<std::uint8_t> actual = image;
  std::vector<std::uint8_t> expected = image;
  std::vector<std::uint32_t> offsets;
  const bool fits = swapFlags(actual.data(), length, language, writes);
  if (fits != referenceSwapFlags(expected.data(), length, language, &offsets)) {
    return "swapFlags and the reference disagree on whether the chain fits";
  }
  if (actual != expected) return "swapFlags and the reference wrote different bytes";
  const std::uint32_t leadIn = std::min(length, kChainStart);
  if (!std::equal(image.begin(), image.begin() + leadIn, actual.begin())) {
    return "the lead-in changed";
  }
  if (!fits && actual != image) return "a refused image changed";

  if (writes.count != offsets.size()) return "the record counts other writes than the reference";
  if (writes.count != 0 && writes.lastOffset != offsets.back()) {
    return "the record's last write is not the last";
  }
  const std::size_t recorded = std::min<std::size_t>(writes.count, writes.offsets.size());
  if (!std::equal(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(recorded),
                  writes.offsets.begin())) {
    return "the record names other writes than the reference";
  }
  // The same scan in pieces, as a run reads a file, writes the same flags.
  Scan exchange;
  std::array<std::uint32_t, 3> pieceRoom{};
  FlagWrites pieceWrites{std::span(pieceRoom).first(writes.offsets.size())};
  std::vector<std::uint8_t> buffer(kFlagSize + data[0] / 36 * 7);
  const auto read = [&image](std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count) {
    std::copy_n(image.begin() + offset, count, bytes);
    return true;
  };
  const Outcome scanned = scanPieces(length, language, buffer, read, exchange, pieceWrites);
  if ((scanned == Outcome::kDone) != fits) {
    return "the scan in pieces and the scan of the whole disagree on whether the chain fits";
  }
  if (!fits) return {};
  if (pieceWrites.count != writes.count || pieceWrites.lastOffset != writes.lastOffset ||
      pieceRoom != room) {
    return "the scan in pieces wrote other flags than the scan of the whole";
  }
  // What a run writes back for this record, made from the image's bytes under
  // its spans a piece at a time and put over them, gives the result.
  Changes changes;
  if (readChanges(exchange, pieceWrites, read, changes) != Outcome::kDone) {
    return "the bytes under the spans could not be had";
  }
  std::vector<std::uint8_t> news(changes.size());
  NewBytes made(changes);
  const std::uint32_t piece = 1 + data[0] % 13;  // pieces that end anywhere in a flag or a span
  for (std::size_t done = 0; done < news.size(); done += piece) {
    made.next(news.data() + done, static_cast<std::uint32_t>(std::min<std::size_t>(piece, news.size() - done)));
  }
  std::vector<std::uint8_t> patched = image;
  auto next = news.begin();
  for (const Span& span : changes.spans()) {
    if (span.end() > length) return "a span written back passes the image's end";
    std::copy_n(next, span.size, patched.begin() + span.offset);
    next += span.size;
  }
  if (patched != actual) return "the bytes written back do not give the result";
  return {};
}

}  // namespace langswap::test
