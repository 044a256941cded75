// The temporaries movingdat has made and not yet renamed or removed, kept
// where a signal handler can reach them, as git's tempfile.c keeps its list:
// on every signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT and the real-time signals) each is
// unlinked, then the signal is raised again with its default action, so the
// process ends as it would have (Ctrl+C still gives 130, a CPU limit still
// ends it by SIGXCPU). A signal the process was started with ignored (nohup)
// stays ignored. The signals of a fault in the program itself (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are left to their
// default action and the sanitizers.
//
// SIGXFSZ is ignored, so that a write past the file size limit (ulimit -f)
// fails with EFBIG and is reported like a full disk instead of ending the
// process with no message.
//
// The list is the one process-wide state of the output path: a fixed table of
// kMaxTemporaries paths, each written before its slot is marked in use, read
// by the handler with async-signal-safe calls only.
#pragma once

#include <filesystem>

namespace qelto::movingdat {

inline constexpr int kMaxTemporaries = 16;  // unpack makes 3 at a time

// Installs the handlers and ignores SIGXFSZ; once per process, from main.
void install_output_signals();

// Adds `path` to the list. Throws pictures::operation_error when the list is full or
// the path too long for it (nothing is created then).
void register_temporary(const std::filesystem::path& path);

// Removes `path` from the list (after it was renamed or unlinked).
void forget_temporary(const std::filesystem::path& path);

}  // namespace qelto::movingdat
