// Temporary files as a dead process of ours leaves them, for the tests of
// the sweep: the id of a process that has ended, and ReplaceFile's name of a
// temporary file. POSIX only.
#ifndef TOLVAN_TESTS_CLI_DEAD_PROCESS_H_
#define TOLVAN_TESTS_CLI_DEAD_PROCESS_H_

#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvan::cli_testing {

// The id of a child process that has ended and been reaped.
inline pid_t DeadProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// ".tolvan-HOST-PID-COUNT.tmp".
inline std::string TemporaryFileName(const std::string& host, long pid,
                                     int count = 0) {
  return ".tolvan-" + host + "-" + std::to_string(pid) + "-" +
         std::to_string(count) + ".tmp";
}

}  // namespace tolvan::cli_testing

#endif  // TOLVAN_TESTS_CLI_DEAD_PROCESS_H_
