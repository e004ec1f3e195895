// ReplaceFile on POSIX systems: links followed by hand, paths that reach
// the process's own descriptors written through them, the temporary file
// created with O_EXCL and given the old file's owner and permission bits,
// fsync before rename.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "output/replace_file.h"
#include "output/replace_file_platform.h"

namespace tolvan {
namespace replace_file_internal {

std::string FolderOf(const std::string& path) {
  const std::size_t end = path.rfind('/');
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

std::string HostIdentity() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string identity = host;
  // Process ids are only comparable within one pid namespace ("pid:[N]").
  char space[64];
  const ssize_t length = readlink("/proc/self/ns/pid", space, sizeof space - 1);
  if (length > 0) {
    identity += '\n';
    identity.append(space, static_cast<std::size_t>(length));
  }
  return identity;
}

// A file system that cannot sync (EINVAL) still holds what was written.
bool SyncToDisk(std::FILE* stream, IoError* error) {
  if (fsync(fileno(stream)) == 0 || errno == EINVAL) return true;
  *error = ErrnoError(IoStep::kSync);
  return false;
}

bool MoveOver(const std::string& from, const std::string& to, IoError* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = ErrnoError(IoStep::kRename);
  return false;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace replace_file_internal

void TakeOwnerAndMode(int fd, unsigned long owner, unsigned long group,
                      unsigned mode) {
  if (fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
    // Only a privileged process may give a file away; keep ours.
  }
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    // The bits then are those of the create, less the umask.
  }
}

namespace {

using replace_file_internal::FolderOf;

constexpr int kMaxLinks = 40;

// The descriptor number that `text` spells in full ("0", "17"), or -1.
int DescriptorNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The descriptor that `path` names by its spelling alone, or -1: so that a
// descriptor that is not open (whose /proc entry does not exist) is still
// told, and on systems where /dev/fd holds devices rather than links.
int SpelledDescriptor(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  if (path.substr(0, 5) != "/dev/" && path.substr(0, 6) != "/proc/") return -1;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (path.substr(0, folder.size()) == folder) {
      return DescriptorNumber(path.substr(folder.size()));
    }
  }
  return -1;
}

// True when `folder` (canonical) is this process's descriptor folder in
// /proc: /proc/PID/fd, or /proc/PID/task/TID/fd of one of its threads.
bool IsOwnDescriptorFolder(std::string_view folder) {
  const std::string own = "/proc/" + std::to_string(getpid());
  if (folder.substr(0, own.size()) != own) return false;
  folder.remove_prefix(own.size());
  if (folder == "/fd") return true;
  constexpr std::string_view kTask = "/task/";
  if (folder.substr(0, kTask.size()) != kTask) return false;
  folder.remove_prefix(kTask.size());
  const std::size_t end = folder.find('/');
  return end != std::string_view::npos && end > 0 &&
         DescriptorNumber(folder.substr(0, end)) >= 0 &&
         folder.substr(end) == "/fd";
}

// The descriptor that the symbolic link at `path` stands for when it is an
// entry of this process's descriptor folder (Linux's /proc/self/fd/N, which
// /dev/fd, /dev/stdout and /proc/thread-self lead to), else -1.
int DescriptorLink(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const int number = DescriptorNumber(
      slash == std::string::npos ? path
                                 : std::string_view(path).substr(slash + 1));
  if (number < 0) return -1;
  char* canonical = realpath(folder.c_str(), nullptr);
  if (canonical == nullptr) return -1;
  const bool own = IsOwnDescriptorFolder(canonical);
  std::free(canonical);
  return own ? number : -1;
}

// Follows symbolic links from `path` to the file that writing `path` would
// write. Sets `*exists` and, when it exists, `*info`; sets `*descriptor` to
// the process's own descriptor when a step of the way reaches one (see
// OwnDescriptorOf), and stops there. Returns false, errno set, when the path
// cannot be looked at (a component that is not a folder, a folder that may
// not be searched, a link that cannot be read, a loop of links).
bool FollowLinks(std::string path, std::string* target, bool* exists,
                 struct stat* info, int* descriptor) {
  *descriptor = -1;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (const int fd = SpelledDescriptor(path); fd >= 0) {
      *descriptor = fd;
      *target = std::move(path);
      return true;
    }
    if (lstat(path.c_str(), info) != 0) {
      if (errno != ENOENT) return false;
      *exists = false;
      *target = std::move(path);
      return true;
    }
    if (!S_ISLNK(info->st_mode)) {
      *exists = true;
      *target = std::move(path);
      return true;
    }
    if (const int fd = DescriptorLink(path); fd >= 0) {
      *descriptor = fd;
      *target = std::move(path);
      return true;
    }
    std::string link(
        static_cast<std::size_t>(info->st_size > 0 ? info->st_size : 255) + 1,
        '\0');
    ssize_t length;
    for (;;) {
      length = readlink(path.c_str(), link.data(), link.size());
      if (length < 0) return false;
      if (static_cast<std::size_t>(length) < link.size()) break;
      link.resize(link.size() * 2);  // The link grew since lstat.
    }
    link.resize(static_cast<std::size_t>(length));
    // A relative link is relative to the folder that holds it.
    path = !link.empty() && link[0] == '/' ? link : FolderOf(path) + link;
  }
  errno = ELOOP;
  return false;
}

// A binary stream over `fd`, which it takes over; null, errno set and the
// descriptor closed, when that fails.
std::FILE* StreamOf(int fd) {
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

// A stream over a duplicate of the process's descriptor `fd`, which must be
// open for writing; null, errno set, when it is not.
std::FILE* StreamOfDescriptor(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return nullptr;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return nullptr;
  }
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  // "w" on a descriptor truncates nothing; an O_APPEND descriptor appends.
  return StreamOf(copy);
}

}  // namespace

int OwnDescriptorOf(const std::string& path) {
  std::string target;
  bool exists = false;
  struct stat info {};
  int descriptor = -1;
  if (path.empty() ||
      !FollowLinks(path, &target, &exists, &info, &descriptor)) {
    return -1;
  }
  return descriptor;
}

bool ReplaceFile::Open(const std::string& path) {
  Discard();
  error_ = IoError{};
  if (path.empty()) return Fail(IoError{IoStep::kOpen, ENOENT, ENOENT});
  std::string target;
  bool exists = false;
  struct stat info {};
  int descriptor = -1;
  if (!FollowLinks(path, &target, &exists, &info, &descriptor)) {
    return Fail(ErrnoError(IoStep::kOpen));
  }
  if (descriptor >= 0) {
    // Written in place through the descriptor, wherever it leads.
    std::FILE* stream = StreamOfDescriptor(descriptor);
    if (stream == nullptr) return Fail(ErrnoError(IoStep::kOpen));
    return AdoptInPlace(stream, std::move(target));
  }
  if (exists && S_ISDIR(info.st_mode)) {
    return Fail(IoError{IoStep::kOpen, EISDIR, EISDIR});
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a pipe cannot be replaced: it is written in place.
    const int fd =
        open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrnoError(IoStep::kOpen));
    return AdoptInPlace(StreamOf(fd), std::move(target));
  }

  // The plain open would refuse a file we may not write, although the folder
  // would let us replace it.
  if (exists && access(target.c_str(), W_OK) != 0) {
    return Fail(ErrnoError(IoStep::kOpen));
  }
  const mode_t mode = exists ? (info.st_mode & 0777) : 0666;
  const std::string folder = FolderOf(target);
  int fd = -1;
  if (!MakeTemporary(
          folder,
          [&](const std::string& name) {
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      mode);
            return fd >= 0;
          },
          &temporary_)) {
    return Fail(ErrnoError(IoStep::kCreate));
  }
  if (exists) {
    TakeOwnerAndMode(fd, info.st_uid, info.st_gid, mode);
  }
  return AdoptTemporary(StreamOf(fd), std::move(target));
}

}  // namespace tolvan
