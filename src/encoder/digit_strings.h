// The digit-string routines: the encoder's conversions between colour values
// and texts of binary digits "0" and "1". They keep no state and change none
// of their arguments.
#pragma once

#include <string>
#include <string_view>

namespace qelto::encoder {

// The binary digits of n rounded to the nearest integer (halves to even):
// first the four digits of bits 3, 2, 1, 0, then the digits of bits 7..4 from
// the highest set one on (nothing when bits 7..4 are all 0). Only bits 0..7
// count: 16 gives "00001", 200 gives "10001100", 256 gives "0000", -1 gives
// "11111111". A value beyond the 32-bit range is taken modulo 2^32 (only its
// low bits matter); NaN counts as 0.
std::string bit_digits(float n);

// The first eight characters of s read as binary digits with the weights 128,
// 64, ..., 1: a "1" adds its weight, anything else and a missing position add
// nothing. "1" gives 128, "" gives 0, "0000000011" gives 0.
float digits_value(std::string_view s);

// s without every character equal to the one-character text ch; a ch that is
// empty or longer than one character matches nothing.
std::string remove_char(std::string_view s, std::string_view ch);

}  // namespace qelto::encoder
