// Running another program as a child process, without a shell: the
// arguments go to the program as they are, so no character in a path can
// make it run anything else. The POSIX and Windows versions live in
// child_process.cc only.
#ifndef TOLVAN_TOOLS_RENDER_CHILD_PROCESS_H_
#define TOLVAN_TOOLS_RENDER_CHILD_PROCESS_H_

#include <string>
#include <vector>

namespace tolvan::render {

struct ChildResult {
  // False when the program could not be started (`not_found` tells whether
  // it is not on the search path); `message` then says why.
  bool started = false;
  bool not_found = false;
  // The exit code when the program ended normally; -1 when a signal ended
  // it.
  int exit_code = -1;
  std::string message;
};

// Runs `argv[0]`, looked up on the search path, with `argv` as its
// arguments, and waits for it. Standard input and error are the caller's;
// standard output too, unless `stdout_fd` is a descriptor (not -1), which
// the child then has as its standard output. `argv` must not be empty.
ChildResult RunChild(const std::vector<std::string>& argv, int stdout_fd = -1);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_CHILD_PROCESS_H_
