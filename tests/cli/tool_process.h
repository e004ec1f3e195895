// The built tool as a real process: started with fork and exec, its
// standard streams set up as a user's shell would (a file, an appended
// file, a full device, a closed pipe), signalled, waited for, and run as an
// unprivileged user when the tests run as root. POSIX only.
#ifndef TOLVAN_TESTS_CLI_TOOL_PROCESS_H_
#define TOLVAN_TESTS_CLI_TOOL_PROCESS_H_

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/test_support.h"

namespace tolvan::cli_testing {

// Where the tool's standard output goes.
enum class Stdout {
  kCapture,     // A file of the process's own; ToolResult::out holds it.
  kAppend,      // ToolOptions::stdout_path, opened to append (">>").
  kTruncate,    // ToolOptions::stdout_path, created or truncated (">").
  kFull,        // /dev/full: every write fails with ENOSPC.
  kClosedPipe,  // A pipe whose reading end is closed (EPIPE, or SIGPIPE).
  kPipe,        // A pipe read to its end by the test; ToolResult::out.
};

struct ToolOptions {
  std::string cwd;  // Empty: the test's own.
  std::string stdin_path = "/dev/null";
  Stdout stdout_kind = Stdout::kCapture;
  std::string stdout_path;  // For kAppend and kTruncate.
  // SIGPIPE ignored in the tool, so that a write to a closed pipe fails
  // with EPIPE instead of ending it.
  bool ignore_sigpipe = false;
  // Environment variables set for the tool, as "NAME=value".
  std::vector<std::string> environment;
  // The program to run; empty: the built tool.
  std::string program;
};

struct ToolResult {
  int exit_code = -1;  // -1 when a signal ended it.
  int signal = 0;      // The signal that ended it, else 0.
  std::string out;     // Standard output, when captured or piped.
  std::string err;     // Standard error.
};

// One run of the tool, started at once.
class ToolProcess {
 public:
  ToolProcess(const std::vector<std::string>& args,
              const ToolOptions& options = {});
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  // Kills and reaps a process still running.
  ~ToolProcess();

  pid_t pid() const { return pid_; }
  // Sends `signal` to the process.
  void Signal(int signal) const;
  // True once the process has ended (it is reaped then; Wait still gives
  // its result).
  bool Finished();
  // Waits for the end; the streams are read then.
  ToolResult Wait();

 private:
  testing_support::TempDir io_;
  ToolOptions options_;
  pid_t pid_ = -1;
  int pipe_read_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

// Runs the tool to its end.
ToolResult RunTool(const std::vector<std::string>& args,
                   const ToolOptions& options = {});

// Runs the tool to its end as the unprivileged user "nobody" when the tests
// run as root (so that permission bits count), else as ourselves. Its
// folders must be open to that user. As root it runs a copy of the tool
// from a folder of its own open to everyone, since the build folder may sit
// where that user cannot enter (a clone in root's home, mode 0700).
// `unreachable` says why the user cannot run the tool or enter `cwd` even
// so (the test skips then); `ran` is false (with the reason in `err`) when
// the child could not be set up.
struct UnprivilegedResult {
  bool ran = false;
  std::string unreachable;
  int exit_code = -1;
  std::string out;
  std::string err;
};
UnprivilegedResult RunToolUnprivileged(const std::vector<std::string>& args,
                                       const std::string& cwd);

// True when a file of the folder (not below) has a temporary file's name,
// ".tolvan-*.tmp".
bool HoldsTemporary(const std::string& folder);
// Every such name under `folder`, at any depth.
std::vector<std::string> TemporariesUnder(const std::string& folder);

}  // namespace tolvan::cli_testing

#endif  // TOLVAN_TESTS_CLI_TOOL_PROCESS_H_
