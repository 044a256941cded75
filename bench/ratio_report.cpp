/*
 * Collects the timings of each benchmark as the library reports them and prints comparison tables
 * when the run ends. ReportRuns files every run under its benchmark name, as a figure or as a
 * failure; Finalize then looks the names up again through decode_name and encode_name and works
 * out medians and ratios. Throughout, a time or ratio of 0 stands for "no figure" and is shown as
 * a dash, so a benchmark that was filtered out or failed leaves the rest of its row intact.
 */
#include "ratio_report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace qelto::bench {
namespace {

// A lower bound that must be exceeded, not just reached: a ratio of exactly 1.0 is a miss.
constexpr double kStbTarget = 1.0;     // decode_gif ahead of stb_image on every input
// An upper bound, since the encode ratio is ours over direct and lower is better.
constexpr double kEncodeTarget = 1.5;  // encode_picture within 1.5 x of the direct loop

std::string format(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string cell(double value, const char* pattern) { return value > 0 ? format(pattern, value) : "-"; }

// Aligns to the right: "abc" in width 5 gets two spaces before it. Text that fills the width gets
// a space after it instead, so neighbouring columns never run together.
std::string pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : std::string(width - text.size(), ' ') + text;
}

// One pixel per nanosecond is 1000 MPixel/s, hence the 1e3: 64000 pixels in 32000 ns give 2000.
double mpixel_per_s(std::size_t pixels, double ns) { return ns > 0 ? pixels * 1e3 / ns : 0; }

// "ok" / "MISSED" against a speed-up target (higher is better).
std::string verdict_at_least(double ratio, double target) {
  // No verdict without a target or without a figure, so a benchmark that did not run is not called
  // a miss.
  if (target <= 0 || ratio <= 0) return "";
  return ratio >= target ? "ok" : "MISSED";
}

}  // namespace

// The tables find their figures by this exact text, and Finalize recognises the stage by its
// prefix, so benchmarks must be registered under the same names.
std::string decode_name(const std::string& contender, const std::string& input) {
  return "decode/" + contender + "/" + input;
}

std::string encode_name(const std::string& contender, const std::string& input) {
  return "encode/" + contender + "/" + input;
}

ratio_report::ratio_report(std::vector<report_input> inputs)
    : benchmark::ConsoleReporter(OO_Tabular), inputs_(std::move(inputs)) {}

// Prints the usual console lines first, then keeps the figures for the tables.
void ratio_report::ReportRuns(const std::vector<Run>& runs) {
  benchmark::ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    const std::string& name = run.run_name.function_name;
    if (run.error_occurred) {
      // emplace keeps the first message when several repetitions of a benchmark fail.
      failures_.emplace(name, run.error_message);
      continue;
    }
    // The adjusted time is per iteration in the benchmark's own unit, and the multiplier is units
    // per second: 250 us becomes 250 * 1e9 / 1e6 = 250000 ns.
    const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    if (run.run_type == Run::RT_Iteration)
      figures_[name].samples_ns.push_back(ns);
    else if (run.aggregate_name == "median") {
      // Needed when repetitions are reported as aggregates only and no single samples arrive.
      figures_[name].median_aggregate_ns = ns;
      figures_[name].aggregate_repetitions = run.iterations;  // an aggregate counts repetitions here
    }
  }
}

double ratio_report::median_ns(const std::string& name) const {
  // A failure outweighs any samples, so a benchmark with one failed repetition gives no median at
  // all.
  if (failures_.count(name)) return 0;
  const auto found = figures_.find(name);
  if (found == figures_.end()) return 0;
  // A copy, so the sort leaves the stored samples in the order they ran. Samples take precedence
  // over the library's median, which is used only when there are none.
  std::vector<double> s = found->second.samples_ns;
  if (s.empty()) return found->second.median_aggregate_ns;
  std::sort(s.begin(), s.end());
  const std::size_t n = s.size();
  return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// Uses the same precedence as median_ns, so the repetitions shown belong to the median beside
// them.
std::size_t ratio_report::samples(const std::string& name) const {
  const auto found = figures_.find(name);
  if (found == figures_.end()) return 0;
  const figures& f = found->second;
  return f.samples_ns.empty() ? static_cast<std::size_t>(f.aggregate_repetitions) : f.samples_ns.size();
}

void ratio_report::print_decode_table(std::ostream& out) const {
  out << "decode_gif against the peers: median real time per picture (us), ratio = peer time / ours\n"
         "(wuffs: from the file's bytes in memory; wuffs+f: open, read and decode each time)\n";
  out << pad("input", 11) << pad("reps", 5) << pad("qelto", 8) << pad("MPix/s", 7) << pad("giflib", 8)
      << pad("stb", 8) << pad("wuffs", 8) << pad("wuffs+f", 8) << pad("x giflib", 9) << pad("target", 7)
      << pad("", 7) << pad("x stb", 7) << pad("target", 7) << pad("", 7) << pad("x wuffs", 8)
      << pad("x wuffs+f", 10) << pad("target", 8) << pad("", 7) << "\n";
  // The cells must follow the headings above in order and width, or the columns shift.
  for (const report_input& in : inputs_) {
    const double ours = median_ns(decode_name(kOurs, in.name));
    // Peer time over ours, so above 1 means ours is faster: 90 us against 30 us gives 3.00. Either
    // time missing gives 0, which prints as a dash.
    auto ratio_to = [&](double peer) { return ours > 0 && peer > 0 ? peer / ours : 0; };
    const double gif = median_ns(decode_name(kGiflib, in.name));
    const double stb = median_ns(decode_name(kStbImage, in.name));
    const double wuffs = median_ns(decode_name(kWuffs, in.name));
    const double wuffs_file = median_ns(decode_name(kWuffsFile, in.name));
    const double vs_gif = ratio_to(gif), vs_stb = ratio_to(stb), vs_wuffs_file = ratio_to(wuffs_file);
    out << pad(in.name, 11) << pad(std::to_string(samples(decode_name(kOurs, in.name))), 5)
        << pad(cell(ours / 1e3, "%.1f"), 8) << pad(cell(mpixel_per_s(in.pixels, ours), "%.0f"), 7)
        << pad(cell(gif / 1e3, "%.1f"), 8) << pad(cell(stb / 1e3, "%.1f"), 8) << pad(cell(wuffs / 1e3, "%.1f"), 8)
        << pad(cell(wuffs_file / 1e3, "%.1f"), 8) << pad(cell(vs_gif, "%.2f"), 9)
        << pad(in.giflib_target > 0 ? format(">= %.0f", in.giflib_target) : "-", 7)
        << pad(verdict_at_least(vs_gif, in.giflib_target), 7) << pad(cell(vs_stb, "%.2f"), 7)
        << pad(format("> %.0f", kStbTarget), 7) << pad(vs_stb > 0 ? (vs_stb > kStbTarget ? "ok" : "MISSED") : "", 7)
        << pad(cell(ratio_to(wuffs), "%.2f"), 8) << pad(cell(vs_wuffs_file, "%.2f"), 10)
        << pad(in.wuffs_target > 0 && wuffs_file > 0 ? format(">= %.2f", in.wuffs_target) : "-", 8)
        << pad(verdict_at_least(vs_wuffs_file, in.wuffs_target), 7) << "\n";
  }
}

void ratio_report::print_encode_table(std::ostream& out) const {
  out << "encode_picture against the direct bit-plane loop: median real time per picture (us), ratio = ours / "
         "direct\n(direct: one write(2) of the record; direct_512: the same loop in 512-byte writes, as the data "
         "channel writes out)\n";
  out << pad("input", 8) << pad("reps", 6) << pad("qelto", 10) << pad("MPix/s", 9) << pad("direct", 10)
      << pad("MPix/s", 9) << pad("ratio", 8) << pad("target", 8) << pad("", 8) << pad("direct_512", 12)
      << pad("ratio", 8) << "\n";
  for (const report_input& in : inputs_) {
    const double ours = median_ns(encode_name(kOurs, in.name));
    const double direct = median_ns(encode_name(kDirect, in.name));
    const double direct512 = median_ns(encode_name(kDirect512, in.name));
    // The other way round from the decode table: 1.4 means ours takes 40 % longer than the direct
    // loop and still meets the target of 1.5.
    const double ratio = ours > 0 && direct > 0 ? ours / direct : 0;
    // Shown for information; no verdict is drawn from it.
    const double ratio512 = ours > 0 && direct512 > 0 ? ours / direct512 : 0;
    // The encoder always covers the whole 320 x 200 surface.
    const std::size_t pixels = 64000;
    out << pad(in.name, 8) << pad(std::to_string(samples(encode_name(kOurs, in.name))), 6)
        << pad(cell(ours / 1e3, "%.1f"), 10) << pad(cell(mpixel_per_s(pixels, ours), "%.0f"), 9)
        << pad(cell(direct / 1e3, "%.1f"), 10) << pad(cell(mpixel_per_s(pixels, direct), "%.0f"), 9)
        << pad(cell(ratio, "%.2f"), 8) << pad(format("<= %.1f", kEncodeTarget), 8)
        << pad(ratio > 0 ? (ratio <= kEncodeTarget ? "ok" : "MISSED") : "", 8) << pad(cell(direct512 / 1e3, "%.1f"), 12)
        << pad(cell(ratio512, "%.2f"), 8) << "\n";
  }
}

// The library calls this after the last benchmark, when all figures are in.
void ratio_report::Finalize() {
  std::ostream& out = GetOutputStream();
  // A table only for the stages that ran (a --benchmark_filter may leave one out).
  auto ran = [&](const std::string& stage) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    for (const auto& [name, f] : figures_)
      if (name.rfind(stage, 0) == 0) return true;
    // A stage whose benchmarks all failed still gets its table, filled with dashes.
    for (const auto& [name, message] : failures_)
      if (name.rfind(stage, 0) == 0) return true;
    return false;
  };
  if (ran("decode/")) {
    out << "\n";
    print_decode_table(out);
  }
  if (ran("encode/")) {
    out << "\n";
    print_encode_table(out);
  }
  if (!failures_.empty()) {
    out << "\nfailed (not timed, shown as -):\n";
    for (const auto& [name, message] : failures_) out << "  " << name << ": " << message << "\n";
  }
  out.flush();
}

}  // namespace qelto::bench
