/*
 * Feeds a callback every truncation and three corruptions of each byte of a file.
 */
#include "support/mutations.h"

namespace qelto::test {

void for_each_mutation(const std::vector<std::uint8_t>& file,
                       const std::function<void(const std::vector<std::uint8_t>&)>& each) {
  // Four calls per byte, so 100 bytes give 400; an empty file gives none.
  for (std::size_t n = 0; n < file.size(); ++n) {
    each(std::vector<std::uint8_t>(file.begin(), file.begin() + long(n)));
    for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<std::uint8_t> b = file;
      b[n] ^= flip;
      each(b);
    }
  }
}

}  // namespace qelto::test
