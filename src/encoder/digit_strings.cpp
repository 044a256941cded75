#include "encoder/digit_strings.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace qelto::encoder {

namespace {

// n rounded to the nearest integer, halves to even, reduced to 32 bits.
std::uint32_t rounded_bits(float n) {
  const double rounded = std::nearbyint(static_cast<double>(n));
  if (std::isnan(rounded) || std::isinf(rounded)) return 0;
  // fmod is exact; a float beyond 2^24 is already an integer.
  double reduced = std::fmod(rounded, 4294967296.0);
  if (reduced < 0) reduced += 4294967296.0;
  return static_cast<std::uint32_t>(reduced);
}

// A bit as the number-to-text conversion shows a non-negative number: a blank
// and the digit.
std::string_view bit_text(std::uint32_t v, int k) { return ((v >> k) & 1u) != 0 ? " 1" : " 0"; }

}  // namespace

std::string bit_digits(float n) {
  const std::uint32_t v = rounded_bits(n);
  std::string high;
  std::string low;
  for (int k = 7; k >= 4; --k) high += bit_text(v, k);
  for (int k = 3; k >= 0; --k) low += bit_text(v, k);

  // The low nibble first, then the high nibble's characters: blanks and ones
  // always, zeros only after its first one.
  std::string result = low;
  bool seen_one = false;
  for (char c : high) {
    if (c == '1') seen_one = true;
    if (seen_one || c != '0') result += c;
  }
  return remove_char(result, " ");
}

float digits_value(std::string_view s) {
  static constexpr std::array<float, 8> kWeights{128, 64, 32, 16, 8, 4, 2, 1};
  float total = 0;
  for (std::size_t i = 0; i < kWeights.size() && i < s.size(); ++i) {
    if (s[i] == '1') total += kWeights[i];
  }
  return total;
}

std::string remove_char(std::string_view s, std::string_view ch) {
  std::string result;
  result.reserve(s.size());
  for (char c : s) {
    if (std::string_view(&c, 1) != ch) result += c;
  }
  return result;
}

}  // namespace qelto::encoder
