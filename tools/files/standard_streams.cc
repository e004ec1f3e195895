/*
 * Keeps descriptors 0 to 2 occupied and gives standard input a path that can be opened like a
 * file's. OccupyClosedStandardStreams has to run first, because it fills the table that
 * StandardInput::Read asks: /dev/null reads as empty, so a closed standard input would otherwise
 * pass for an empty one. PathFor leads to Read, which copies the stream block by block into a
 * ScratchFile and hands out its "/dev/fd/N" path.
 */
#include "files/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "cli/messages.h"

namespace tolvan::cli {
namespace {

// An anonymous file, gone when its descriptor closes: in memory where the
// system offers one, else an unlinked temporary file.
int AnonymousFile(bool for_children) {
#if defined(MFD_CLOEXEC)
  const int in_memory =
      memfd_create("tolvan-scratch", for_children ? 0u : MFD_CLOEXEC);
  // Only a system without the call (ENOSYS) goes on to tmpfile. Any other failure is returned as
  // -1, with errno left for Create to report.
  if (in_memory >= 0 || errno != ENOSYS) return in_memory;
#endif
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return -1;
  // The duplicate keeps the file alive after fclose. dup leaves close-on-exec off, so a child
  // program inherits the descriptor; F_DUPFD_CLOEXEC sets it.
  const int fd = for_children ? dup(fileno(file))
                              : fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  // fclose may change errno, and Create still needs the reason of a failed duplication.
  const int error = errno;
  std::fclose(file);
  errno = error;
  return fd;
}

// Which of descriptors 0, 1 and 2 were closed at the start; written once,
// before any thread starts.
bool g_closed[3] = {false, false, false};

}  // namespace

void OccupyClosedStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Noted before the open, so the stream counts as closed even when /dev/null cannot be opened.
    g_closed[fd] = true;
    // open() takes the lowest free descriptor: this one, since the lower
    // ones are open (or were occupied just now).
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool StandardStreamWasClosed(int fd) {
  return fd >= 0 && fd < 3 && g_closed[fd];
}

std::string InputName(const std::string& path) {
  return IsStandardStream(path) ? "standard input" : Escaped(path);
}

std::string OutputName(const std::string& path) {
  return IsStandardStream(path) ? "standard output" : Escaped(path);
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) close(fd_);
}

bool ScratchFile::Create(bool for_children, std::string* why) {
  if (fd_ >= 0) return true;
  fd_ = AnonymousFile(for_children);
  if (fd_ < 0) {
    *why = SystemReason(errno);
    return false;
  }
  path_ = "/dev/fd/" + std::to_string(fd_);
  return true;
}

bool ScratchFile::Append(std::string_view bytes, std::string* why) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // write may take only part of the bytes, and the loop goes on with the rest. A result of 0
    // counts as an I/O error, since trying again might never end.
    if (n <= 0) {
      *why = SystemReason(n < 0 ? errno : EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ScratchFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
}

bool StandardInput::Read(std::string* why) {
  if (done_) return true;
  if (StandardStreamWasClosed(STDIN_FILENO)) {
    *why = "standard input is closed";
    return false;
  }
  ScratchFile& copy = file_;
  std::string reason;
  if (!copy.Create(false, &reason)) {
    *why = "cannot keep standard input in a file of its own: " + reason;
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *why = "cannot read standard input: " + SystemReason(errno);
      // Drops the partial copy and empties the path, so that nobody opens half of the input.
      copy.Close();
      return false;
    }
    if (!copy.Append(std::string_view(buffer, static_cast<std::size_t>(n)),
                     &reason)) {
      *why = "cannot keep standard input in a file of its own: " + reason;
      copy.Close();
      return false;
    }
  }
  // Set only at the end of input, so a failed read is not taken for a complete copy.
  done_ = true;
  return true;
}

bool StandardInput::PathFor(const std::string& input, std::string* path,
                            std::string* why) {
  if (!IsStandardStream(input)) {
    *path = input;
    return true;
  }
  if (!Read(why)) return false;
  *path = file_.path();
  return true;
}

}  // namespace tolvan::cli
