/* Preloaded into the tool by the export tests (LD_PRELOAD), to put a real
 * process at a chosen point between the moves of its files:
 * - rename() fails with EIO for every destination that ends in
 *   $TOLVAN_FAIL_RENAME_SUFFIX, so that a test sees a move fail after an
 *   earlier one succeeded;
 * - after a successful rename() to a destination that ends in
 *   $TOLVAN_SIGNAL_AFTER_RENAME_SUFFIX, the process sends itself signal
 *   number $TOLVAN_SIGNAL_AFTER_RENAME, so that a test sees a signal arrive
 *   exactly between two moves, however busy the machine.
 * Every other call goes to the C library's rename. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

static int EndsWith(const char* text, const char* suffix) {
  if (suffix == NULL || *suffix == '\0') return 0;
  const size_t length = strlen(text);
  const size_t tail = strlen(suffix);
  return length >= tail && strcmp(text + length - tail, suffix) == 0;
}

int rename(const char* from, const char* to) {
  if (EndsWith(to, getenv("TOLVAN_FAIL_RENAME_SUFFIX"))) {
    errno = EIO;
    return -1;
  }
  int (*next)(const char*, const char*);
  void* symbol = dlsym(RTLD_NEXT, "rename");
  memcpy(&next, &symbol, sizeof next);
  const int result = next(from, to);
  const char* signal_number = getenv("TOLVAN_SIGNAL_AFTER_RENAME");
  if (result == 0 && signal_number != NULL &&
      EndsWith(to, getenv("TOLVAN_SIGNAL_AFTER_RENAME_SUFFIX"))) {
    const int saved = errno;
    raise(atoi(signal_number));
    errno = saved;
  }
  return result;
}
