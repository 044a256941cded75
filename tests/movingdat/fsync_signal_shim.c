/* Preloaded into movingdat by the output-fault tests: fsync() first raises
 * the signal whose number QELTO_TEST_SIGNAL holds, so that the signal comes
 * while movingdat's temporary file exists, then does its work. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

int fsync(int fd) {
  const char* number = getenv("QELTO_TEST_SIGNAL");
  if (number != NULL) raise(atoi(number));
  void* symbol = dlsym(RTLD_NEXT, "fsync");
  int (*real_fsync)(int);
  memcpy(&real_fsync, &symbol, sizeof real_fsync); /* ISO C has no cast between the two */
  return real_fsync(fd);
}
