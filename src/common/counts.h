// Counts as the program writes them for people: thousands grouped with
// commas ("96,000") and the noun in the singular for one ("1 pixel").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelto::common {

// "0", "999", "1,000", "96,000"
std::string with_thousands(std::uint64_t n);

// "1 pixel", "2 pixels", "64,000 pixels"; the plural adds an "s".
std::string counted(std::uint64_t n, std::string_view noun);

}  // namespace qelto::common
