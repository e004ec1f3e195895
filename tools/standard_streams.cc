#include "standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

#include "messages.h"

namespace tolvan::cli {
namespace {

// An anonymous file, gone when its descriptor closes: in memory where the
// system offers one, else an unlinked temporary file.
int AnonymousFile() {
#if defined(MFD_CLOEXEC)
  const int in_memory = memfd_create("tolvan-standard-input", MFD_CLOEXEC);
  if (in_memory >= 0 || errno != ENOSYS) return in_memory;
#endif
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return -1;
  const int fd = dup(fileno(file));
  const int error = errno;
  std::fclose(file);
  errno = error;
  return fd;
}

// Writes all of `size` bytes at `data` to `fd`.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string InputName(const std::string& path) {
  return IsStandardStream(path) ? "standard input" : Escaped(path);
}

std::string OutputName(const std::string& path) {
  return IsStandardStream(path) ? "standard output" : Escaped(path);
}

StandardInput::~StandardInput() {
  if (fd_ >= 0) close(fd_);
}

bool StandardInput::Read(std::string* why) {
  if (fd_ >= 0) return true;
  const int fd = AnonymousFile();
  if (fd < 0) {
    *why = "cannot keep standard input in a file of its own: " +
           SystemReason(errno);
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *why = "cannot read standard input: " + SystemReason(errno);
      close(fd);
      return false;
    }
    if (!WriteAll(fd, buffer, static_cast<std::size_t>(n))) {
      *why = "cannot keep standard input in a file of its own: " +
             SystemReason(errno);
      close(fd);
      return false;
    }
  }
  fd_ = fd;
  path_ = "/dev/fd/" + std::to_string(fd);
  return true;
}

bool StandardInput::PathFor(const std::string& input, std::string* path,
                            std::string* why) {
  if (!IsStandardStream(input)) {
    *path = input;
    return true;
  }
  if (!Read(why)) return false;
  *path = path_;
  return true;
}

}  // namespace tolvan::cli
