// Pseudo-terminals for tests: a terminal that a test types into and whose
// output it reads, either for code in this process (pty_pair) or for a child
// program started on it (pty_child).
//
// A thread drains the master side all the time, so a program writing to the
// terminal never blocks on a full buffer; take_output() hands over what came.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/vterm_screen.h"

namespace qelto::test {

using namespace std::chrono_literals;

// Reads a master fd on a thread until it fails (the slave side closed).
class master_reader {
 public:
  explicit master_reader(int master_fd);
  ~master_reader();
  master_reader(const master_reader&) = delete;
  master_reader& operator=(const master_reader&) = delete;

  std::string take();
  void stop();
  // Waits until every slave side has closed and all its output has been read
  // (the master reads EIO); false on timeout.
  bool wait_hung_up(std::chrono::milliseconds timeout) const;

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hung_up_{false};
  std::mutex mutex_;
  std::string bytes_;
  std::thread thread_;
};

class pty_pair {
 public:
  explicit pty_pair(int rows = 25, int columns = 80);
  ~pty_pair();
  pty_pair(const pty_pair&) = delete;
  pty_pair& operator=(const pty_pair&) = delete;

  int slave() const { return slave_; }
  int master() const { return master_; }
  // What a user types.
  void type(std::string_view bytes) const;
  // Everything the slave side wrote since the last call.
  std::string take_output() { return reader_->take(); }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::optional<master_reader> reader_;
};

class pty_child {
 public:
  // Starts argv[0] with its arguments on a new terminal of the given size, in
  // directory `cwd`, with TERM=xterm-256color; the terminal starts with
  // `settings` when given, else with the system's defaults.
  //
  // With `own_group`, the program runs as a shell's foreground job would: in
  // a process group of its own with the terminal's session leader (which only
  // waits for it) in another. Such a group can be stopped by SIGTSTP; an
  // orphaned one, as a direct child would be, cannot.
  pty_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd, int rows = 25,
            int columns = 80, const termios* settings = nullptr, bool own_group = false);
  ~pty_child();  // kills the child if it still runs
  pty_child(const pty_child&) = delete;
  pty_child& operator=(const pty_child&) = delete;

  pid_t pid() const { return pid_; }
  // The program's own pid: pid() unless started with own_group.
  pid_t program_pid() const { return program_pid_; }
  void type(std::string_view bytes) const;
  std::string take_output() { return reader_ ? reader_->take() : std::string(); }
  // The wait status once the child ended (and its last output has been
  // read), nothing on timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  // The terminal's settings as the child left them, seen from the master side.
  std::optional<termios> settings() const;
  // Closes the master side: the child's terminal hangs up.
  void hang_up();
  // Gives the terminal a new size; the child's foreground process group gets
  // SIGWINCH.
  void resize(int rows, int columns) const;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  pid_t program_pid_ = -1;
  std::optional<int> status_;
  std::optional<master_reader> reader_;
};

// True while process `pid` is stopped (job control), as /proc tells it.
bool process_stopped(pid_t pid);

// Feeds `screen` from `take` until `done(screen)` holds or the time is up.
bool wait_for_screen(vterm_screen& screen, const std::function<std::string()>& take,
                     const std::function<bool(const vterm_screen&)>& done,
                     std::chrono::milliseconds timeout = 5000ms);

}  // namespace qelto::test
