// Runs a program as a child process with given bytes on its standard input
// and collects its standard output, standard error and exit status.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelto::test {

struct program_result {
  int exit_status = -1;  // the exit code, or -1 when ended by a signal or the time limit
  int signal = 0;        // the signal that ended it, 0 for none
  bool timed_out = false;
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};

// Starts `program` in directory `cwd` with `args`, writes `input` to its
// standard input and closes it, and waits (killing it after `limit`).
program_result run_program(const std::filesystem::path& program, std::string_view input,
                           const std::filesystem::path& cwd, const std::vector<std::string>& args = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(60));

// run_program for the built converter (QELTO_BINARY).
program_result run_qelto(std::string_view input, const std::filesystem::path& cwd);

}  // namespace qelto::test
