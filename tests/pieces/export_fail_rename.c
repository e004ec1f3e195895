/* Preloaded into the tool by the export tests (LD_PRELOAD): rename() fails
 * with EIO for every destination that ends in $TOLVAN_FAIL_RENAME_SUFFIX,
 * so that a test sees a real process meet a move that fails after an
 * earlier one succeeded. Every other call goes to the C library's rename. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

int rename(const char* from, const char* to) {
  const char* suffix = getenv("TOLVAN_FAIL_RENAME_SUFFIX");
  if (suffix != NULL && *suffix != '\0') {
    const size_t length = strlen(to);
    const size_t tail = strlen(suffix);
    if (length >= tail && strcmp(to + length - tail, suffix) == 0) {
      errno = EIO;
      return -1;
    }
  }
  int (*next)(const char*, const char*);
  void* symbol = dlsym(RTLD_NEXT, "rename");
  memcpy(&next, &symbol, sizeof next);
  return next(from, to);
}
