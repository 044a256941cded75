// Whole pictures written by an ordinary greedy LZW encoder (the project's GIF
// writer) must decode back to exactly their indices. The decoder switches
// between inner paths as the mix of codes changes; pictures that mix noise
// with runs and copied rows drive it through every switch, in every state.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoder_harness.h"
#include "gif/gif_writer.h"

namespace qelto::test {
namespace {

// Noise on top, then runs of one colour and runs copied from the row above.
std::vector<std::uint8_t> mixed_picture(std::uint32_t seed, unsigned& colours) {
  std::mt19937 rng(seed);
  colours = 1u << (1 + rng() % 8);
  std::vector<std::uint8_t> indices(320 * 200);
  const unsigned longest_run = 1 + rng() % (seed % 2 != 0 ? 4 : 40);
  const std::size_t noise_end = 320 * (rng() % 200);
  std::size_t p = 0;
  for (; p < noise_end; ++p) indices[p] = static_cast<std::uint8_t>(rng() % colours);
  while (p < indices.size()) {
    const unsigned run = 1 + rng() % longest_run;
    const auto colour = static_cast<std::uint8_t>(rng() % colours);
    const bool copy = rng() % 3 == 0 && p >= 320;
    for (unsigned k = 0; k < run && p < indices.size(); ++k, ++p) {
      indices[p] = copy ? indices[p - 320] : colour;
    }
  }
  return indices;
}

TEST(DecoderRoundTrip, MixedPicturesFromAGreedyEncoderDecodeExactly) {
  decoder_harness harness;
  int wrong = 0;
  for (std::uint32_t seed = 0; seed < 3000 && wrong < 5; ++seed) {
    unsigned colours = 0;
    const auto indices = mixed_picture(seed, colours);
    const auto bytes = gif::write_gif(
        gif::make_gif_image(320, 200, std::vector<gif::rgb8>(colours), indices));
    harness.screen().memory.fill(0);
    const auto out = harness.decode_bytes(bytes);
    std::size_t first_difference = indices.size();
    for (std::size_t i = 0; i < indices.size() && first_difference == indices.size(); ++i) {
      if (harness.screen().memory[i] != indices[i]) first_difference = i;
    }
    if (out.result != 0 || first_difference != indices.size()) {
      ++wrong;
      ADD_FAILURE() << "seed " << seed << " (" << colours << " colours): have result "
                    << out.result << " (last error " << out.last_error << ")"
                    << ", first wrong pixel at " << first_difference << "; want result 0, none wrong";
    }
  }
}

}  // namespace
}  // namespace qelto::test
