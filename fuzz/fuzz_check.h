// Property checks of the fuzz targets: a failed check prints what was found
// and aborts, which libFuzzer and the replay runner both report as a finding.
#ifndef TOLVAN_FUZZ_FUZZ_CHECK_H_
#define TOLVAN_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                            \
  do {                                                                        \
    if (!(condition)) {                                                       \
      std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, \
                   #condition);                                               \
      std::fprintf(stderr, __VA_ARGS__);                                      \
      std::fprintf(stderr, "\n");                                             \
      std::abort();                                                           \
    }                                                                         \
  } while (false)

#endif  // TOLVAN_FUZZ_FUZZ_CHECK_H_
