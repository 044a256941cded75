// The benchmark's console output plus, at the end of the run, the table of
// medians and ratios: decode_gif against giflib, stb_image and Wuffs, encode_picture
// against the direct bit-plane loop, each beside the speed it is meant to reach.
//
// Benchmarks are named "<stage>/<contender>/<input>" (decode_name,
// encode_name); the median of a benchmark is taken over its repetitions' real
// time per picture, so every ratio compares figures of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qelto::bench {

inline constexpr const char* kOurs = "qelto";
inline constexpr const char* kGiflib = "giflib";
inline constexpr const char* kStbImage = "stb_image";
inline constexpr const char* kWuffs = "wuffs";            // the file's bytes already in memory
inline constexpr const char* kWuffsFile = "wuffs_file";   // open, read and decode each time
inline constexpr const char* kDirect = "direct";
inline constexpr const char* kDirect512 = "direct_512";  // the direct loop writing 512 bytes at a time

std::string decode_name(const std::string& contender, const std::string& input);
std::string encode_name(const std::string& contender, const std::string& input);

struct report_input {
  std::string name;      // "flat", ...
  std::size_t pixels;    // pixels per picture, for MPixel/s
  double giflib_target;  // decode_gif must be this many times faster than giflib; 0: none set
  double wuffs_target;   // ... and than Wuffs with the file read; 0: none set
};

class ratio_report : public benchmark::ConsoleReporter {
 public:
  explicit ratio_report(std::vector<report_input> inputs);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // A benchmark was skipped with an error (a failed check or a failed call).
  bool any_failure() const { return !failures_.empty(); }

 private:
  struct figures {
    std::vector<double> samples_ns;  // real time per picture of each repetition
    double median_aggregate_ns = 0;  // when only aggregates were reported
    std::int64_t aggregate_repetitions = 0;
  };

  // Median time per picture in ns, or 0 when the benchmark has no figures.
  double median_ns(const std::string& name) const;
  std::size_t samples(const std::string& name) const;
  void print_decode_table(std::ostream& out) const;
  void print_encode_table(std::ostream& out) const;

  std::vector<report_input> inputs_;
  std::map<std::string, figures> figures_;
  std::map<std::string, std::string> failures_;  // benchmark name -> message
};

}  // namespace qelto::bench
