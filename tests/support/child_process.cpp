/*
 * Forks a child, applies the limits there, runs a function or a program in it, and turns its wait
 * status into a child_status. The limits are set after the fork, so the parent keeps its own, and
 * they stay in force across exec. Failures before or inside the body come back as reserved exit
 * codes.
 */
#include "support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qelto::test {

namespace {

// In the child: false when a limit could not be put in place.
bool apply_limits(const child_limits& limits) {
  if (limits.ignore_sigxfsz && ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return false;
  if (limits.file_size) {
    const rlimit limit{*limits.file_size, *limits.file_size};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  if (limits.open_files) {
    const rlimit limit{*limits.open_files, *limits.open_files};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  // Groups and group id go first: once the user id is dropped, the process may no longer change
  // them.
  if (limits.unprivileged && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0) {
      return false;
    }
    if (::geteuid() == 0 || ::setuid(0) == 0) return false;  // the drop must not be undoable
  }
  return true;
}

child_status wait_for(pid_t child) {
  child_status status;
  // A failed fork or wait returns the defaults: not exited, exit code -1, signal 0.
  if (child < 0) return status;
  int raw = 0;
  pid_t waited;
  do waited = ::waitpid(child, &raw, 0);
  while (waited < 0 && errno == EINTR);
  if (waited != child) return status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.exit_code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

}  // namespace

child_status run_in_child(const std::function<int()>& body, const child_limits& limits) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child == 0) {
    if (!apply_limits(limits)) ::_exit(kChildSetupFailed);
    // This value stands if body() throws, since the assignment is then never reached.
    int code = kChildUncaught;
    try {
      code = body();
    } catch (...) {
    }
    // _exit does not flush stdio buffers, so output of the body would be lost without this.
    std::fflush(nullptr);
    ::_exit(code);
  }
  return wait_for(child);
}

child_status run_program(const std::vector<std::string>& argv, const child_limits& limits) {
  if (argv.empty()) return {};
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the exec; execv needs the null entry
  // at the end.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (!apply_limits(limits)) ::_exit(kChildSetupFailed);
    ::execv(args[0], args.data());
    ::_exit(kChildExecFailed);
  }
  return wait_for(child);
}

bool running_as_root() { return ::geteuid() == 0; }

}  // namespace qelto::test
