// Makes one system call fail with a chosen errno, for faults a test cannot
// bring about on a real file system (a disk that fails to sync, a regular
// file that refuses a seek). A seccomp filter: it needs no privilege, holds
// for the calling process and for every program it starts from then on, and
// cannot be taken back, so tests install it in a child process.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace qelto::test {

struct syscall_fault {
  long number = -1;  // the system call (__NR_...)
  int error = 0;     // the errno it fails with
  // Only when argument `index` (0..5) has this value in its low 32 bits.
  std::optional<std::pair<unsigned, std::uint32_t>> argument{};
};

// Installs the fault; false when the kernel refuses the filter.
bool install_syscall_fault(const syscall_fault& fault);

}  // namespace qelto::test
