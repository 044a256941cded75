// Runs a function or a program in a forked child process under limits that a
// test cannot put on its own process: a maximum file size, an unprivileged
// user. The child's exit status comes back to the test.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qelto::test {

struct child_limits {
  std::optional<rlim_t> file_size;   // RLIMIT_FSIZE, bytes
  std::optional<rlim_t> open_files;  // RLIMIT_NOFILE, descriptors
  bool ignore_sigxfsz = false;      // a write past the limit then fails with EFBIG instead of killing
  bool unprivileged = false;        // when run as root: drop to user and group 65534 (nobody)
};

// Exit code of a child whose limits could not be put in place.
inline constexpr int kChildSetupFailed = 125;
// Exit code of a child function that let an exception escape.
inline constexpr int kChildUncaught = 126;
// Exit code of a child program that could not be started.
inline constexpr int kChildExecFailed = 127;

// The user and group of an unprivileged child.
inline constexpr unsigned kUnprivilegedId = 65534;

struct child_status {
  bool exited = false;  // ended through exit; otherwise killed by `signal`
  int exit_code = -1;   // 0..255 when exited
  int signal = 0;
};

// Runs body() in a child; its result (0..255) is the exit code. Nothing of
// the child (its test assertions included) reaches the parent but the status.
child_status run_in_child(const std::function<int()>& body, const child_limits& limits = {});

// Runs argv[0] (a path) with the arguments argv[1..] in a child.
child_status run_program(const std::vector<std::string>& argv, const child_limits& limits = {});

bool running_as_root();

}  // namespace qelto::test
