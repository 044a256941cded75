/*
 * Assembles a short BPF program and installs it as a seccomp filter. Each check loads one field of
 * the call and jumps to the closing "allow" on a mismatch, so the errno return is reached only
 * when all of them match.
 */
#include "support/syscall_fault.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <vector>

namespace qelto::test {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "syscall_fault: unknown architecture"
#endif

sock_filter statement(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }

// Jumps to the final "allow" when the accumulator is not `value`.
sock_filter unless_equal(std::uint32_t value, std::size_t from, std::size_t allow_at) {
  // Jump offsets count from the next instruction: with an argument check, the jump at index 1
  // reaches the "allow" at 7 by skipping 7 - 1 - 1 = 5. A match skips 0 and falls through.
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, static_cast<std::uint8_t>(allow_at - from - 1));
}

}  // namespace

bool install_syscall_fault(const syscall_fault& fault) {
  // arch check, number check, [argument check,] fail, allow
  const std::size_t allow_at = fault.argument ? 7 : 5;
  std::vector<sock_filter> program;
  // The architecture comes first because a system call number means something only within one
  // architecture's table.
  program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  // program.size() is read before the push, so it is the index of the jump being added.
  program.push_back(unless_equal(kArch, program.size(), allow_at));
  program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  program.push_back(unless_equal(static_cast<std::uint32_t>(fault.number), program.size(), allow_at));
  if (fault.argument) {
    // The low half of a 64-bit argument, on a little-endian machine.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS,
                                static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * fault.argument->first)));
    program.push_back(unless_equal(fault.argument->second, program.size(), allow_at));
  }
  program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(fault.error) & SECCOMP_RET_DATA)));
  program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));

  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Without privilege the kernel takes a filter only after no_new_privs is set, hence the order.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace qelto::test
