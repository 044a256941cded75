/*
 * Checks the routines that turn a number into a text of binary digits, read such a text back as a
 * byte value, and drop a character from a text. Tables pin down the edge cases of each, and one
 * loop compares bit_digits with std::bitset for every byte value. The digit order is unusual: the
 * low four bits come first, always as four digits, and the high four follow without their leading
 * zeros.
 */
#include "encoder/digit_strings.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <limits>
#include <string>

namespace qelto::encoder {
namespace {

struct bit_digits_case {
  float n;
  const char* want;
};

TEST(BitDigits, LowNibbleFirstThenHighNibbleWithoutLeadingZeros) {
  // 32 is 0010 0000: the low half gives "0000", the high half "10". Only the low byte counts, in
  // two's complement, so -16 is F0h and gives "0000" then "1111", and 4117 keeps 15h.
  const bit_digits_case cases[] = {
      {0, "0000"},       {1, "0001"},           {5, "0101"},     {8, "1000"},
      {15, "1111"},      {16, "00001"},         {32, "000010"},  {128, "00001000"},
      {200, "10001100"}, {255, "11111111"},     {256, "0000"},   {-1, "11111111"},
      {-16, "00001111"}, {-256, "0000"},        {4096 + 21, "01011"},
  };
  for (const auto& c : cases) EXPECT_EQ(bit_digits(c.n), c.want) << "n = " << c.n;
}

TEST(BitDigits, RoundsHalvesToEven) {
  const bit_digits_case cases[] = {
      {2.6f, "0011"}, {2.5f, "0010"}, {3.5f, "0100"}, {0.5f, "0000"},
      {1.5f, "0010"}, {-0.5f, "0000"}, {-1.5f, "11101111"}, {14.49f, "1110"},
  };
  for (const auto& c : cases) EXPECT_EQ(bit_digits(c.n), c.want) << "n = " << c.n;
}

TEST(BitDigits, ValuesBeyondThirtyTwoBitsKeepTheirLowBits) {
  EXPECT_EQ(bit_digits(4294967296.0f), "0000");        // 2^32
  // Floats near 2^32 are 512 apart, so this sum is exact.
  EXPECT_EQ(bit_digits(4294967296.0f + 512), "0000");  // low byte 0
  EXPECT_EQ(bit_digits(-2147483648.0f), "0000");       // -2^31: low byte 0
  EXPECT_EQ(bit_digits(1e30f), "0000");
  EXPECT_EQ(bit_digits(std::numeric_limits<float>::quiet_NaN()), "0000");
  EXPECT_EQ(bit_digits(std::numeric_limits<float>::infinity()), "0000");
}

// Every byte value against its digits made another way: bits 3..0, then
// bits 7..4 from the highest set one.
TEST(BitDigits, EveryByteValue) {
  for (int v = 0; v < 256; ++v) {
    const std::string bits = std::bitset<8>(static_cast<unsigned long long>(v)).to_string();
    std::string want = bits.substr(4);
    const std::string high = bits.substr(0, 4);
    // Nothing is found for values below 16, which then keep just their four low digits.
    const auto first_one = high.find('1');
    if (first_one != std::string::npos) want += high.substr(first_one);
    EXPECT_EQ(bit_digits(static_cast<float>(v)), want) << "v = " << v;
  }
}

TEST(DigitsValue, FirstEightCharactersAsBinary) {
  // A short text is filled up with zeros on the right, so "1" is 128 and "01" is 64. Any character
  // but '1' counts as 0: "1x1 1" is 128 + 32 + 8.
  const struct {
    const char* s;
    float want;
  } cases[] = {
      {"00000001", 1}, {"11111111", 255}, {"", 0},        {"1", 128},     {"0000000011", 0},
      {"10000000", 128}, {"01", 64},      {"1x1 1", 160 + 8}, {"111111111", 255}, {"  ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(digits_value(c.s), c.want) << "s = \"" << c.s << '"';
}

TEST(RemoveChar, DropsEveryCharacterEqualToTheText) {
  const struct {
    std::string s;
    std::string ch;
    std::string want;
  } cases[] = {
      {" 1 0 1", " ", "101"},
      {"abc", "", "abc"},
      {"", " ", ""},
      {"abcabc", "b", "acac"},
      {"aaaa", "a", ""},
      {"abc", "ab", "abc"},  // a longer text matches no single character
      {std::string("a\0b\0", 4), std::string("\0", 1), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_char(c.s, c.ch), c.want) << "s = \"" << c.s << '"';
}

}  // namespace
}  // namespace qelto::encoder
