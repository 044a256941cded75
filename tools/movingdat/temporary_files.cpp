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

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void remove_temporaries_and_reraise(int signal_number) {
  for (temporary_slot& slot : slots)
    if (slot.used) ::unlink(slot.path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void install_output_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  for (int s : kCleanedSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_reraise;
    sigemptyset(&action.sa_mask);
    for (int other : kCleanedSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(s, &action, nullptr);
  }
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
      slot.used = 0;
      return;
    }
}

}  // namespace qelto::movingdat
