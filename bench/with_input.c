/* with_input FILE COMMAND [ARG ...]: runs COMMAND with FILE as its standard
 * input and /dev/null as its standard output, by exec, so that a whole-process
 * timing of "with_input answers ./build/qelto" against "with_input answers
 * /bin/true" differs only by what the command itself costs (no shell on
 * either side). Linked statically: it loads no library of its own. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: with_input FILE COMMAND [ARG ...]\n", stderr);
    return 2;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
    perror("with_input");
    return 2;
  }
  execv(argv[2], argv + 2);
  perror("with_input: exec");
  return 127;
}
