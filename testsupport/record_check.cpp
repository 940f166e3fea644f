#include "testsupport/record_check.hpp"

#include <optional>
#include <vector>

#include "players/record.hpp"

namespace langswap::test {

std::string checkRecordInput(const std::uint8_t* data, std::size_t size) {
  static_cast<void>(decodeFirstRecord(data, size));
  const std::optional<DecodedRecord> read = decodeRecord(data, size);
  if (!read) return "";
  const std::vector<std::uint8_t> again = encodeRecord(read->record);
  const std::optional<DecodedRecord> back = decodeRecord(again.data(), again.size());
  if (!back) return "what was read, written again, is no record";
  if (back->damaged != 0) return "what was read, written again, reads as damaged";
  if (back->version != kRecordVersion) return "what was read, written again, has another version";
  const Record& a = read->record;
  const Record& b = back->record;
  if (a.folder != b.folder || a.extension != b.extension || a.files != b.files || a.lastSet != b.lastSet || a.kept != b.kept) {
    return "what was read, written again, reads back otherwise";
  }
  return "";
}

}  // namespace langswap::test
