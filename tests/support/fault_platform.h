// The platform-specific part of every fault test: running a piece of the
// test (a conversion, a write) in a child process under a file-size limit or
// as an unprivileged user, and a device that refuses writes. Only POSIX
// systems offer these; elsewhere ChildRunsSupported() is false and the tests
// that need them skip.
#ifndef TOLVAN_TESTS_SUPPORT_FAULT_PLATFORM_H_
#define TOLVAN_TESTS_SUPPORT_FAULT_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <string>

namespace tolvan::testing_support {

struct ChildOptions {
  // RLIMIT_FSIZE in bytes for the child, with SIGXFSZ ignored so that a write
  // past the limit fails with EFBIG instead of killing the process. -1: none.
  std::int64_t file_size_limit = -1;
  // Run as the unprivileged user "nobody" (65534) when the tests run as
  // root, so that permission bits are enforced.
  bool unprivileged = false;
};

struct ChildResult {
  bool ran = false;    // False: the child could not be set up (see error).
  int result = -1;     // What `run` returned.
  std::string report;  // What `run` put into its report argument.
  std::string error;
};

// True where RunInChild works.
bool ChildRunsSupported();

// Runs `run` in a child process set up as `options` says and returns its
// result code and report. `run` must not use GoogleTest assertions.
ChildResult RunInChild(const std::function<int(std::string* report)>& run,
                       const ChildOptions& options);

// Makes a character device at `path` that refuses every write with ENOSPC,
// like /dev/full (root only, Linux only). Returns false when it cannot.
bool MakeFullDevice(const std::string& path);

// True when the tests run as root, where only an unprivileged child sees
// permission failures.
bool RunningAsRoot();

}  // namespace tolvan::testing_support

#endif  // TOLVAN_TESTS_SUPPORT_FAULT_PLATFORM_H_
