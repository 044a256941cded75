// Running the programs compared: movingdat and ImageMagick's convert.
#pragma once

#include <string>
#include <vector>

namespace qelto::bench {

// Runs argv[0] (a path) with its output discarded and waits; returns the
// wall-clock seconds taken. Throws std::runtime_error when it cannot be
// started or does not exit with status 0.
double run_timed(const std::vector<std::string>& argv);

// `a` followed by `b`: argument lists put together.
inline std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace qelto::bench
