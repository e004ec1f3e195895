#include "render/child_process.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace tolvan::render {
namespace {

#if defined(_WIN32)
// The C runtime joins the arguments into one command line, which the child
// splits again: quote each so that it comes back whole (blanks, quotes and
// the backslashes before them).
std::string QuoteForWindows(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    return arg;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}
#endif

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, int stdout_fd) {
  ChildResult result;
#if defined(_WIN32)
  std::vector<std::string> quoted;
  quoted.reserve(argv.size());
  for (const std::string& arg : argv) quoted.push_back(QuoteForWindows(arg));
  std::vector<const char*> args;
  for (const std::string& arg : quoted) args.push_back(arg.c_str());
  args.push_back(nullptr);
  // The child inherits standard output as it stands at the spawn.
  const int saved_stdout = stdout_fd >= 0 ? _dup(1) : -1;
  if (stdout_fd >= 0) _dup2(stdout_fd, 1);
  errno = 0;
  const intptr_t status = _spawnvp(_P_WAIT, argv[0].c_str(), args.data());
  const int spawn_error = errno;
  if (saved_stdout >= 0) {
    _dup2(saved_stdout, 1);
    _close(saved_stdout);
  }
  errno = spawn_error;
  if (status == -1) {
    result.not_found = errno == ENOENT;
    result.message = std::strerror(errno);
    return result;
  }
  result.started = true;
  result.exit_code = static_cast<int>(status);
#else
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  }
  pid_t pid = 0;
  const int error =
      posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    result.not_found = error == ENOENT;
    result.message = std::strerror(error);
    return result;
  }
  result.started = true;
  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR) {
      result.message = std::strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else {
    result.message = "ended by a signal";
  }
#endif
  return result;
}

}  // namespace tolvan::render
