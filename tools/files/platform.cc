/*
 * Asks the system about the terminal on standard error and works on the descriptor behind standard
 * output, with a Windows and a POSIX branch where the two differ. No call keeps state, so each
 * answer holds for the moment it is asked.
 */
#include "files/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <sys/ioctl.h>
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

bool TerminalIsCapable() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

int StderrColumns() {
#if !defined(_WIN32)
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
#endif
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
    char* end = nullptr;
    const long value = std::strtol(columns, &end, 10);
    // strtol leaves `end` at the first character it cannot use, so "120x" is turned down, and so
    // is an empty value, where `end` stays at the start. Of whole numbers, 1 to 9999 pass.
    if (end != columns && *end == '\0' && value > 0 && value < 10000) {
      return static_cast<int>(value);
    }
  }
  return 80;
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
