// The quality part of qelto_prepare_bench: movingdat prepare and its peers
// (peers.h) on photographs and on pictures made for the failures it must
// avoid, by three measures (blurred_distance.h, perceptual_measures.h), with
// the goals per photograph against the best peer on that photograph; and,
// when asked, contact sheets. See README.md, "Quality".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qelto::bench {

struct quality_options {
  std::string convert;
  std::string movingdat;
  std::filesystem::path scratch;
  std::filesystem::path palette_gif;  // the 16 colours, 16 x 1
  std::vector<std::string> photos;
  std::filesystem::path sheets;  // contact sheets written here when not empty
};

// Prints the tables; returns false when a goal is missed.
bool run_quality(const quality_options& o);

}  // namespace qelto::bench
