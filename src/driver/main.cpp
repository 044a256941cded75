// The converter's entry. It takes no arguments and reads no environment or
// configuration: everything comes from the dialogue on the standard streams.
#include <unistd.h>

#include "driver/program.h"

int main() { return qelto::driver::run_program(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO); }
