// The timed benchmarks. Each checks its contender's output against the
// picture first and is skipped with the difference as its error when they
// disagree; a call that fails while being timed ends the benchmark the same
// way, so no failing run is ever reported as a time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"

namespace qelto::bench {

struct bench_input {
  picture pic;
  std::string gif_path;  // the picture as a GIF, read by all three decoders
};

// decode/{qelto,giflib,stb_image}/<input>. `inputs` must outlive the run.
void register_decode_benchmarks(const std::vector<bench_input>& inputs);

// encode/{qelto,direct}/<input>: the picture on the surface, one record
// appended to `data_file` (emptied before every picture). `inputs` must
// outlive the run.
void register_encode_benchmarks(const std::vector<bench_input>& inputs, const std::filesystem::path& data_file);

}  // namespace qelto::bench
