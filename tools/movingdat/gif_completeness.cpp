#include "movingdat/gif_completeness.h"

#include <sstream>
#include <string>

#include "movingdat/gif_facts.h"

namespace qelto::movingdat {

bool first_gif_image_complete(const std::vector<std::uint8_t>& bytes) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  const gif_facts facts = read_gif_facts(in);
  if (!facts.image) return false;
  // The stream stands after the image descriptor, whose last byte is the
  // packed field: bit 7 a local table of 2^(bits 0..2 + 1) entries.
  in.seekg(-1, std::ios::cur);
  const int packed = in.get();
  if (!in) return false;
  if (facts.local_table) in.ignore(3 * (2 << (packed & 7)));
  in.ignore(1);  // the LZW minimum code size
  for (;;) {
    const int length = in.get();
    if (length == std::char_traits<char>::eof()) return false;
    if (length == 0) return true;
    in.ignore(length);
    if (in.gcount() != length) return false;
  }
}

}  // namespace qelto::movingdat
