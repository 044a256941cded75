// The converter's entry. It takes no arguments and reads no environment or
// configuration: everything comes from the dialogue on the standard streams.
#include <signal.h>
#include <unistd.h>

#include "driver/program.h"

int main() {
  // A reader of standard output that went away must not end the conversion:
  // the console drops what it cannot write and the data file is finished.
  ::signal(SIGPIPE, SIG_IGN);
  return qelto::driver::run_program(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}
