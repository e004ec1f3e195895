#include "standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_walk.h"
#include "messages.h"

namespace tolvan::cli {
namespace {

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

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

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> StandardInputIdentity() {
  return IdentityOfDescriptor(STDIN_FILENO);
}

std::optional<FileIdentity> StandardOutputIdentity() {
  return IdentityOfDescriptor(STDOUT_FILENO);
}

bool OutputIsInput(const std::string& input, const std::string& output) {
  const bool from_stdin = IsStandardStream(input);
  const bool to_stdout = IsStandardStream(output);
  if (!from_stdin && !to_stdout) return SameFile(input, output);
  if (from_stdin && to_stdout) return false;
  const std::optional<FileIdentity> in =
      from_stdin ? StandardInputIdentity() : IdentityOf(input);
  const std::optional<FileIdentity> out =
      to_stdout ? StandardOutputIdentity() : IdentityOf(output);
  return in && out && *in == *out;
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
