/*
 * Starts child processes and waits for them, so that their memory use stays out of the calling
 * process. RunChild drains the child's output through a pipe before it collects the exit status
 * and resource usage; WritePieceFile generates a piece in a forked child and takes the size from
 * the finished file.
 */
#include "processes.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"

namespace tolvan::bench {

ChildRun RunChild(const std::vector<std::string>& argv, std::string* captured) {
  ChildRun run;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails; _exit skips the parent's exit handlers and buffered output,
    // which fork copied.
    _exit(127);
  }
  // The parent's write end must be closed, or read would never report the end of the output.
  close(pipe_ends[1]);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.written += got;
    if (captured != nullptr)
      captured->append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  // A child ended by a signal keeps exit_code and peak_bytes at -1, though `written` may be above
  // zero.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  run.exit_code = WEXITSTATUS(status);
  // Linux reports ru_maxrss in KiB: 2,048 becomes 2,097,152 bytes.
  run.peak_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  return run;
}

std::int64_t WritePieceFile(const testing_support::PieceOptions& options,
                            const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) Die("cannot fork");
  if (pid == 0) {
    const std::string text = testing_support::GeneratePiece(options);
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    _exit(out ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    Die("cannot write " + path);
  }
  return FileBytes(path);
}

std::int64_t FileBytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0
             ? static_cast<std::int64_t>(info.st_size)
             : -1;
}

}  // namespace tolvan::bench
