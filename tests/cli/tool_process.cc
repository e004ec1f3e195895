#include "tool_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "support/fault_platform.h"

namespace tolvan::cli_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;

constexpr int kExecFailed = 127;

// In the child: makes `fd` the descriptor `target`, or ends the child.
void Redirect(int fd, int target) {
  if (fd < 0 || dup2(fd, target) < 0) _exit(kExecFailed);
  if (fd != target) close(fd);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

bool IsTemporaryName(const std::string& name) {
  return name.rfind(".tolvan-", 0) == 0 && name.size() > 12 &&
         name.compare(name.size() - 4, 4, ".tmp") == 0;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args,
                         const ToolOptions& options)
    : options_(options) {
  const std::string out_path = io_.Path("stdout");
  const std::string err_path = io_.Path("stderr");
  int pipe_write = -1;
  if (options.stdout_kind == Stdout::kClosedPipe ||
      options.stdout_kind == Stdout::kPipe) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pipe_write = fds[1];
    if (options.stdout_kind == Stdout::kClosedPipe) {
      close(fds[0]);  // No reader, ever: every write fails.
    } else {
      pipe_read_ = fds[0];
    }
  }
  std::vector<char*> argv;
  std::string program =
      options.program.empty() ? TOLVAN_TOOL_PATH : options.program;
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ != 0) {
    if (pipe_write >= 0) close(pipe_write);
    return;
  }
  // The child.
  if (pipe_read_ >= 0) close(pipe_read_);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
    _exit(kExecFailed);
  }
  Redirect(open(options.stdin_path.c_str(), O_RDONLY), STDIN_FILENO);
  switch (options.stdout_kind) {
    case Stdout::kCapture:
      Redirect(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
               STDOUT_FILENO);
      break;
    case Stdout::kAppend:
      Redirect(open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                    0644),
               STDOUT_FILENO);
      break;
    case Stdout::kTruncate:
      Redirect(
          open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
          STDOUT_FILENO);
      break;
    case Stdout::kFull:
      Redirect(open("/dev/full", O_WRONLY), STDOUT_FILENO);
      break;
    case Stdout::kClosedPipe:
    case Stdout::kPipe:
      Redirect(pipe_write, STDOUT_FILENO);
      break;
  }
  Redirect(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
           STDERR_FILENO);
  // The tool starts as a shell would start it: nothing blocked, the
  // signals at their defaults (SIGPIPE ignored when asked).
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    std::signal(signal, SIG_DFL);
  }
  if (options.ignore_sigpipe) std::signal(SIGPIPE, SIG_IGN);
  for (const std::string& variable : options.environment) {
    const std::size_t equals = variable.find('=');
    if (equals == std::string::npos) continue;
    setenv(variable.substr(0, equals).c_str(),
           variable.substr(equals + 1).c_str(), 1);
  }
  execv(argv[0], argv.data());
  _exit(kExecFailed);
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (pipe_read_ >= 0) close(pipe_read_);
}

void ToolProcess::Signal(int signal) const {
  if (pid_ > 0 && !waited_) kill(pid_, signal);
}

bool ToolProcess::Finished() {
  if (pid_ <= 0 || waited_) return true;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) waited_ = true;
  return waited_;
}

ToolResult ToolProcess::Wait() {
  ToolResult result;
  if (pid_ <= 0) {
    result.err = "the tool could not be started";
    return result;
  }
  if (pipe_read_ >= 0) {
    result.out = ReadAll(pipe_read_);
    close(pipe_read_);
    pipe_read_ = -1;
  }
  if (!waited_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
  }
  if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  if (options_.stdout_kind == Stdout::kCapture) {
    result.out = ReadBytes(io_.Path("stdout")).value_or("");
  }
  result.err = ReadBytes(io_.Path("stderr")).value_or("");
  return result;
}

ToolResult RunTool(const std::vector<std::string>& args,
                   const ToolOptions& options) {
  ToolProcess process(args, options);
  return process.Wait();
}

UnprivilegedResult RunToolUnprivileged(const std::vector<std::string>& args,
                                       const std::string& cwd) {
  UnprivilegedResult result;
  // The tool needs nothing from the build folder but itself: it links the
  // system's libraries only.
  std::string program = TOLVAN_TOOL_PATH;
  std::optional<testing_support::TempDir> copy;
  if (testing_support::RunningAsRoot()) {
    copy.emplace();
    program = copy->Path("tolvan");
    constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
    std::error_code ec;
    fs::copy_file(TOLVAN_TOOL_PATH, program, ec);
    if (!ec) fs::permissions(copy->path(), kOpen, ec);
    if (!ec) fs::permissions(program, kOpen, ec);
    if (ec) {
      result.err = "cannot copy the tool to " + program + ": " + ec.message();
      return result;
    }
  }
  testing_support::ChildOptions child_options;
  child_options.unprivileged = true;
  const testing_support::ChildResult reach = testing_support::RunInChild(
      [&](std::string* report) {
        for (const auto& [path, what] :
             {std::pair{program, "run"}, {cwd, "enter"}}) {
          if (access(path.c_str(), X_OK) != 0) {
            *report = "the tool's user cannot " + std::string(what) + " " +
                      path + ": " + std::strerror(errno);
            return 1;
          }
        }
        return 0;
      },
      child_options);
  if (!reach.ran || reach.result != 0) {
    result.err = reach.error;
    result.unreachable = reach.report;
    return result;
  }
  const testing_support::ChildResult child = testing_support::RunInChild(
      [&](std::string* report) {
        ToolOptions options;
        options.cwd = cwd;
        options.program = program;
        const ToolResult run = RunTool(args, options);
        // Both streams back through the one report: split at the NUL.
        *report = run.out + '\0' + run.err;
        return run.signal != 0 ? 128 + run.signal : run.exit_code;
      },
      child_options);
  result.ran = child.ran;
  if (!child.ran) {
    result.err = child.error;
    return result;
  }
  result.exit_code = child.result;
  const std::size_t split = child.report.find('\0');
  result.out = child.report.substr(0, split);
  if (split != std::string::npos) result.err = child.report.substr(split + 1);
  return result;
}

bool HoldsTemporary(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (IsTemporaryName(entry.path().filename().string())) return true;
  }
  return false;
}

std::vector<std::string> TemporariesUnder(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (IsTemporaryName(it->path().filename().string())) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

}  // namespace tolvan::cli_testing
