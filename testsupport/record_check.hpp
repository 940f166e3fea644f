// What every input of the record reader's fuzzer must satisfy, as one
// function that the fuzzer and the unit tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace langswap::test {

// Reads the input as a record, of either format, and returns what went
// wrong, or an empty string: whatever the bytes, the reader stays within
// them; and what it read of a record, written again, reads back whole and
// the same.
std::string checkRecordInput(const std::uint8_t* data, std::size_t size);

}  // namespace langswap::test
