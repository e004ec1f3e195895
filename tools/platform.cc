#include "platform.h"

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tolvan::cli {

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

void SetStdoutBinary() {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

int CloseStdoutDescriptor() {
#if defined(_WIN32)
  return _close(_fileno(stdout)) == 0 ? 0 : errno;
#else
  // A descriptor closed before the tool started (EBADF) had nothing to lose:
  // every write to it failed already.
  if (close(STDOUT_FILENO) == 0 || errno == EINTR || errno == EBADF) return 0;
  return errno;
#endif
}

}  // namespace tolvan::cli
