// ReplaceFile on POSIX systems: links followed by hand, the temporary file
// created with O_EXCL and given the old file's owner and permission bits,
// fsync before rename.
#include <cerrno>
#include <fcntl.h>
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

namespace {

using replace_file_internal::ErrnoError;
using replace_file_internal::FolderOf;

constexpr int kMaxLinks = 40;

// Follows symbolic links from `path` to the file that writing `path` would
// write. Sets `*exists` and, when it exists, `*info`. Returns false, errno
// set, when the path cannot be looked at (a component that is not a folder,
// a folder that may not be searched, a link that cannot be read, a loop of
// links).
bool FollowLinks(std::string path, std::string* target, bool* exists,
                 struct stat* info) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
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

}  // namespace

bool ReplaceFile::Open(const std::string& path) {
  Discard();
  error_ = IoError{};
  if (path.empty()) return Fail(IoError{IoStep::kOpen, ENOENT, ENOENT});
  std::string target;
  bool exists = false;
  struct stat info {};
  if (!FollowLinks(path, &target, &exists, &info)) {
    return Fail(ErrnoError(IoStep::kOpen));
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
  for (int attempt = 0; attempt < replace_file_internal::kTemporaryAttempts;
       ++attempt) {
    std::string name = replace_file_internal::TemporaryName(folder);
    const int fd =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(ErrnoError(IoStep::kCreate));
    }
    temporary_ = std::move(name);
    if (exists) {
      // The new file takes the old one's place: its owner where we may set
      // it, and its permission bits exactly, whatever the umask.
      if (fchown(fd, info.st_uid, info.st_gid) != 0) {
        // Only a privileged process may give a file away; keep ours.
      }
      if (fchmod(fd, mode) != 0) {
        // The bits then are those of the create, less the umask.
      }
    }
    return AdoptTemporary(StreamOf(fd), std::move(target));
  }
  return Fail(IoError{IoStep::kCreate, EEXIST, EEXIST});
}

}  // namespace tolvan
