// What every input of the fuzzer must satisfy, as one function that the
// fuzzer and the unit tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace langswap::test {

// Takes the input's first byte as the language (1 + byte % 9) and the room
// for recorded writes (byte / 9 % 4, so that the record often overflows), the
// rest as a file image, runs swapFlags on a copy of it, and returns what went
// wrong, or an empty string: the result must equal the reference's, the image
// keep its length and its first 53 bytes, a refused image stay untouched, and
// the record name exactly the reference's writes, the same scan given the
// image in pieces of 10 to 59 bytes (the first byte / 36 sets how many)
// write the same, and what a run writes back for the record, made from the
// image's bytes under its spans a piece at a time (NewBytes), give the result.
std::string checkInput(const std::uint8_t* data, std::size_t size);

}  // namespace langswap::test
