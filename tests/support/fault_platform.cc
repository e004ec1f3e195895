#include "support/fault_platform.h"

#if !defined(_WIN32)
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

namespace tolvan::testing_support {

#if defined(_WIN32)

bool ChildRunsSupported() { return false; }

ChildResult RunInChild(const std::function<int(std::string*)>&,
                       const ChildOptions&) {
  ChildResult child;
  child.error = "child processes are not supported here";
  return child;
}

bool RunningAsRoot() { return false; }

bool MakeFullDevice(const std::string&) { return false; }

#else

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kSetupFailed = 200;  // Exit code of a child that could not start.

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// In the child: applies the options. Returns an error text, empty when all
// went well.
std::string SetUpChild(const ChildOptions& options) {
  if (options.unprivileged && geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
        setuid(kNobody) != 0) {
      return std::string("cannot become nobody: ") + std::strerror(errno);
    }
  }
  if (options.file_size_limit >= 0) {
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return "cannot ignore SIGXFSZ";
    rlimit limit;
    limit.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
    limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return std::string("setrlimit: ") + std::strerror(errno);
    }
  }
  return "";
}

}  // namespace

bool ChildRunsSupported() { return true; }

bool RunningAsRoot() { return geteuid() == 0; }

bool MakeFullDevice(const std::string& path) {
#if defined(__linux__)
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
#else
  (void)path;
  return false;
#endif
}

ChildResult RunInChild(const std::function<int(std::string*)>& run,
                       const ChildOptions& options) {
  ChildResult child;
  int fds[2];
  if (pipe(fds) != 0) {
    child.error = "pipe failed";
    return child;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    child.error = "fork failed";
    return child;
  }
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    int code = kSetupFailed;
    const std::string error = SetUpChild(options);
    if (error.empty()) {
      code = run(&report);
    } else {
      report = error;
    }
    const bool sent = WriteAll(fds[1], report);
    close(fds[1]);
    _exit(sent ? code : kSetupFailed + 1);
  }
  close(fds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    child.report.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) {
    child.error = "the child did not exit normally";
    return child;
  }
  const int code = WEXITSTATUS(status);
  if (code >= kSetupFailed) {
    child.error = child.report;
    child.report.clear();
    return child;
  }
  child.ran = true;
  child.result = code;
  return child;
}

#endif

}  // namespace tolvan::testing_support
