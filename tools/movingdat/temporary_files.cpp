#include "movingdat/temporary_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "pictures/operation_error.h"

namespace qelto::movingdat {
namespace {

struct temporary_slot {
  char path[PATH_MAX];
  volatile sig_atomic_t used;
};

temporary_slot slots[kMaxTemporaries];

// Every signal whose default action ends the process, but for SIGXFSZ
// (ignored) and the ones that report a fault of the program itself (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS: the sanitizers report
// those, and a run that faults has nothing left to trust). SIGKILL cannot be
// caught; the real-time signals are added by for_each_cleaned_signal.
constexpr int kCleanedSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM,
                                   SIGUSR1, SIGUSR2,   SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL,
                                   SIGPWR,  SIGSTKFLT};

template <typename F>
void for_each_cleaned_signal(F f) {
  for (int s : kCleanedSignals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

void remove_temporaries_and_reraise(int signal_number) {
  for (temporary_slot& slot : slots)
    if (slot.used) ::unlink(slot.path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void install_output_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_reraise;
  sigemptyset(&action.sa_mask);
  for_each_cleaned_signal([&](int s) { sigaddset(&action.sa_mask, s); });
  for_each_cleaned_signal([&](int s) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    ::sigaction(s, &action, nullptr);
  });
}

void register_temporary(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name.size() >= PATH_MAX)
    throw pictures::operation_error(name + ": too long a path for a temporary file");
  for (temporary_slot& slot : slots) {
    if (slot.used) continue;
    std::memcpy(slot.path, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the path is whole before it is used
    slot.used = 1;
    return;
  }
  throw pictures::operation_error(name + ": too many temporary files at once (at most " +
                        std::to_string(kMaxTemporaries) + ")");
}

void forget_temporary(const std::filesystem::path& path) {
  for (temporary_slot& slot : slots)
    if (slot.used && path.native() == slot.path) {
      // Clearing the mark is enough; the old path stays until the slot is reused.
      slot.used = 0;
      return;
    }
}

}  // namespace qelto::movingdat
