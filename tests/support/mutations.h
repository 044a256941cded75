// A valid file's mutations for the readers' "never a crash" loops: every
// cut (the first n bytes, for each n below its size) and every byte flipped
// three ways (its low bit, its high bit, all of it).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qelto::test {

void for_each_mutation(const std::vector<std::uint8_t>& file,
                       const std::function<void(const std::vector<std::uint8_t>&)>& each);

}  // namespace qelto::test
