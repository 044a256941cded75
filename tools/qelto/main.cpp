// The converter's entry. It reads no environment or configuration: everything
// comes from the dialogue on the standard streams. The command line only
// answers --help and --version.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "common/shell_word.h"
#include "driver/program.h"
#include "platform/error.h"
#include "platform/write_all.h"

namespace {

using qelto::platform::write_all;

constexpr int kUsageExitStatus = 2;
constexpr int kCannotStartExitStatus = 1;

constexpr std::string_view kUsage =
    "Usage: qelto\n"
    "       qelto --help | --version\n"
    "\n"
    "Converts three GIF pictures into the game's MOVING.DAT. It asks five questions:\n"
    "the save path, the load path and three GIF names. The data file is the save\n"
    "path followed directly by MOVING.DAT, each GIF the load path followed directly\n"
    "by its name, so a directory is typed with its trailing '/'.\n"
    "\n"
    "When standard input or output is not a terminal, the answers are read from\n"
    "standard input, one per line:\n"
    "\n"
    "  printf 'out/\\ngifs/\\na.gif\\nb.gif\\nc.gif\\n' | qelto\n"
    "\n"
    "Standard error then tells what the game will show of each picture, with the\n"
    "movingdat command that makes it game-ready where something is lost, and where\n"
    "the data file went.\n"
    "\n"
    "Exit status: 0 when the run ended normally; 1 when it ended normally but a\n"
    "picture was not loaded (the data file still has its three records); the\n"
    "error's number after a failure (61 Disk full, 62 Input past end of file,\n"
    "64 Bad file name, 76 Path not found, ...); 130 after Ctrl+C; 2 for bad usage.\n"
    "\n"
    "movingdat unpacks a MOVING.DAT into GIFs, checks GIFs before converting, and\n"
    "packs ordinary images straight into the data file:\n"
    "\n"
    "  movingdat pack title.jpg map.png ending.bmp -o MOVING.DAT\n"
    "\n"
    "(movingdat --help).\n";

// A closed standard descriptor would be the next file opened: the data file
// could become standard output and take a later report. /dev/null stands in.
bool fill_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    return false;
  }
  return true;
}

// An exception that cannot be allocated ends in std::terminate without one;
// so does bad_alloc where nothing can catch it. Both are memory that ran out.
[[noreturn]] void on_terminate() {
  bool out_of_memory = false;
  if (const std::exception_ptr current = std::current_exception(); current == nullptr) {
    out_of_memory = true;
  } else {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (...) {
    }
  }
  if (!out_of_memory) std::abort();
  ::_exit(qelto::driver::plain_error(STDERR_FILENO, qelto::platform::kOutOfMemory));
}

// --help and --version: the text on standard output, and a failure to
// write it said as a run says it (the status of a run whose output failed).
int answer_on_stdout(std::string_view text) {
  const qelto::platform::write_all_result written = write_all(STDOUT_FILENO, text);
  if (written.written == text.size()) return 0;
  qelto::driver::say_output_failed(STDERR_FILENO, written.error != 0 ? written.error : EIO);
  return qelto::driver::kOutputFailedStatus;
}

// Names given on the command line: the converter asks for them instead, and
// movingdat packs pictures given there.
int refuse_file_names(int argc, char** argv) {
  std::string pack = "movingdat pack";
  if (argc == 4) {
    for (int i = 1; i < argc; ++i) pack += " " + qelto::common::shell_word(argv[i]);
  } else {
    pack += " IMAGE1 IMAGE2 IMAGE3";
  }
  write_all(STDERR_FILENO,
            "qelto: qelto takes no file names: it asks for them (a save path, a load path and "
            "three GIF names)\nType the names as its answers, or pack the pictures straight into "
            "the data file with:\n  " +
                pack + " -o MOVING.DAT\nTry 'qelto --help' for more information.\n");
  return kUsageExitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  if (!fill_closed_standard_descriptors()) {
    write_all(STDERR_FILENO, "qelto: cannot open /dev/null for a closed standard stream\n");
    return kCannotStartExitStatus;
  }
  std::set_terminate(on_terminate);
  // A reader of standard output that went away must not end the conversion:
  // the console drops what it cannot write and the data file is finished.
  ::signal(SIGPIPE, SIG_IGN);
  // A file size limit makes the write fail (EFBIG, "Disk full") instead of
  // killing the run without a report.
  ::signal(SIGXFSZ, SIG_IGN);

  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) return answer_on_stdout(kUsage);
    if (argc == 2 && arg == "--version") return answer_on_stdout("qelto " QELTO_VERSION "\n");
    // The known options only come alone. The argument is echoed as every
    // name is: control bytes as \xNN, so that it cannot drive the terminal.
    const bool known = arg == "--help" || arg == "-h" || arg == "--version";
    if (!known && !arg.starts_with('-')) return refuse_file_names(argc, argv);
    write_all(STDERR_FILENO, "qelto: unexpected argument '" +
                                 qelto::platform::shown_on_stderr(known ? std::string_view(argv[2]) : arg) + "'\n");
    write_all(STDERR_FILENO, kUsage);
    return kUsageExitStatus;
  }
  return qelto::driver::run_program(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}
