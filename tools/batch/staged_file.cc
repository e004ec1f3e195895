// Batch's staged outputs on POSIX systems: output folders held open,
// temporary files without a name where Linux allows (O_TMPFILE), written
// straight to their descriptors, and the group commit: one syncfs for the
// group, then each file linked or renamed to its name, then the names made
// durable.
#include "batch/staged_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tolvan::cli {
namespace {

// A group of at most this many files on one file system is made durable
// file by file (fsync): syncfs writes whatever else of the file system is
// waiting, which only pays off for a group.
constexpr std::size_t kLargestGroupSyncedAlone = 2;

bool Failed(int status) { return status != 0; }

// A file system that cannot sync (EINVAL) still holds what was written.
bool SyncDescriptor(int fd, IoError* error) {
  if (fsync(fd) == 0 || errno == EINVAL) return true;
  *error = ErrnoError(IoStep::kSync);
  return false;
}

// After the group's syncfs: the file's own bytes are out and none of their
// write-back failed since the file was opened (its descriptor's error mark,
// which a wait on its range reports), so that a failure is told file by
// file, also by kernels whose syncfs reports none (before Linux 5.8).
bool WrittenOut(int fd, IoError* error) {
#if defined(__linux__)
  if (sync_file_range(fd, 0, 0,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                          SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
    return true;
  }
  *error = ErrnoError(IoStep::kSync);
  return false;
#else
  (void)fd;
  (void)error;
  return true;
#endif
}

// Gives the file of the open descriptor `fd`, which has no name, the name
// `name` in the folder `folder_fd`: linkat through the descriptor itself
// (which needs a privilege on kernels before 6.10), else through its entry
// in /proc. False, errno set, when neither works.
bool LinkDescriptor(int fd, int folder_fd, const std::string& name) {
#if defined(__linux__)
  static std::atomic<bool> by_descriptor{true};
  if (by_descriptor.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", folder_fd, name.c_str(), AT_EMPTY_PATH) == 0) {
      return true;
    }
    // ENOENT: not allowed to this process (or no such call here).
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
    by_descriptor.store(false, std::memory_order_relaxed);
  }
  char entry[48];
  std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, entry, folder_fd, name.c_str(), AT_SYMLINK_FOLLOW) ==
         0;
#else
  (void)fd;
  (void)folder_fd;
  (void)name;
  errno = ENOSYS;
  return false;
#endif
}

// The name of `path` after its folder.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) close(fd_);
}

bool OutputFolder::Adopt(int fd, std::string path, IoError* error) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    *error = ErrnoError(IoStep::kOpen);
    if (fd >= 0) close(fd);
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  device_ = static_cast<std::uint64_t>(info.st_dev);
  path_ = std::move(path);
  return true;
}

bool OutputFolder::Open(const std::string& path, IoError* error) {
  // Spelled before the open, so that nothing comes between a failed open
  // and its errno.
  std::string spelled = path.empty() || path == "." ? std::string()
                        : path.back() == '/'        ? path
                                                    : path + "/";
  const int fd = open(path.empty() ? "." : path.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return Adopt(fd, std::move(spelled), error);
}

bool OutputFolder::OpenChild(const OutputFolder& parent,
                             const std::string& name, bool* created,
                             IoError* error) {
  if (created != nullptr) *created = false;
  std::string spelled = parent.path_ + name + "/";
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = openat(parent.fd_, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    if (mkdirat(parent.fd_, name.c_str(), 0777) == 0) {
      if (created != nullptr) *created = true;
    } else if (errno != EEXIST) {  // Made by another thread meanwhile.
      *error = ErrnoError(IoStep::kCreate);
      return false;
    }
    fd = openat(parent.fd_, name.c_str(), kFlags);
  }
  return Adopt(fd, std::move(spelled), error);
}

OutputEntry OutputFolder::Look(const std::string& name) const {
  OutputEntry entry;
  struct stat info {};
  if (fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    entry.kind = errno == ENOENT ? OutputEntry::Kind::kAbsent
                                 : OutputEntry::Kind::kOther;
    entry.error = errno == ENOENT ? 0 : errno;
    return entry;
  }
  if (!S_ISREG(info.st_mode)) return entry;
  entry.kind = OutputEntry::Kind::kRegular;
  entry.device = static_cast<std::uint64_t>(info.st_dev);
  entry.inode = static_cast<std::uint64_t>(info.st_ino);
  entry.mode = static_cast<unsigned>(info.st_mode & 07777);
  entry.owner = static_cast<unsigned long>(info.st_uid);
  entry.group = static_cast<unsigned long>(info.st_gid);
  return entry;
}

bool OutputFolder::Sync(IoError* error) const {
  return SyncDescriptor(fd_, error);
}

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Fail(const IoError& error) {
  error_ = error;
  return false;
}

void StagedFile::Discard() {
  folder_ = nullptr;
  staged_ = false;
  synced_ = false;
  placed_ = false;
  // A temporary file without a name is gone with its descriptor.
  if (fd_ >= 0) close(std::exchange(fd_, -1));
  if (!temporary_.empty()) {
    unlink(temporary_.path().c_str());
    temporary_.Gone();
  }
}

bool StagedFile::Open(const OutputFolder& folder, const std::string& name,
                      const OutputEntry& existing) {
  Discard();
  error_ = IoError{};
  const bool exists = existing.kind == OutputEntry::Kind::kRegular;
  if (existing.kind == OutputEntry::Kind::kOther || name.empty() ||
      name.find('/') != std::string::npos) {
    return Fail(IoError{IoStep::kOpen, EINVAL, EINVAL});
  }
  // A plain open would refuse a file we may not write, although the folder
  // would let us replace it.
  if (exists && faccessat(folder.fd_, name.c_str(), W_OK, 0) != 0) {
    return Fail(ErrnoError(IoStep::kOpen));
  }
  const mode_t mode = exists ? static_cast<mode_t>(existing.mode & 0777) : 0666;
  int fd = -1;
#if defined(O_TMPFILE)
  if (!folder.named_only_.load(std::memory_order_relaxed)) {
    fd = openat(folder.fd_, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
    if (fd < 0) {
      // EOPNOTSUPP: the file system has none; EISDIR: the kernel has none
      // and took the flags for a folder's.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return Fail(ErrnoError(IoStep::kCreate));
      }
      folder.named_only_.store(true, std::memory_order_relaxed);
    }
  }
#endif
  if (fd >= 0) {
    unnamed_ = true;
  } else {
    if (!MakeTemporary(
            folder.path_,
            [&](const std::string& path) {
              fd = openat(folder.fd_, BaseName(path).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
              return fd >= 0;
            },
            &temporary_)) {
      return Fail(ErrnoError(IoStep::kCreate));
    }
    unnamed_ = false;
  }
  fd_ = fd;
  if (exists) {
    TakeOwnerAndMode(fd, existing.owner, existing.group, mode);
  }
  folder_ = &folder;
  name_ = name;
  replaces_ = exists;
  return true;
}

bool StagedFile::Write(std::string_view bytes) {
  if (fd_ < 0 || staged_) return Fail(IoError{IoStep::kWrite, EBADF, EBADF});
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd_, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      const IoError error = ErrnoError(IoStep::kWrite);
      Discard();
      return Fail(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool StagedFile::Stage() {
  if (fd_ < 0 || folder_ == nullptr || staged_) {
    return Fail(IoError{IoStep::kWrite, EBADF, EBADF});
  }
#if defined(__linux__)
  // Starts writing the bytes out now, on this thread, so that the group's
  // syncfs finds them on their way; what fails comes back from there.
  if (Failed(sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE))) {
  }
#endif
  staged_ = true;
  return true;
}

bool StagedFile::Place() {
  const int folder = folder_->fd_;
  if (!unnamed_) {
    if (renameat(folder, BaseName(temporary_.path()).c_str(), folder,
                 name_.c_str()) != 0) {
      return Fail(ErrnoError(IoStep::kRename));
    }
    temporary_.Gone();
    return true;
  }
  // A new output gets its name in one step; an existing one (or one that
  // appeared meanwhile) is replaced in one rename from a temporary name.
  if (!replaces_) {
    if (LinkDescriptor(fd_, folder, name_)) return true;
    if (errno != EEXIST) return Fail(ErrnoError(IoStep::kRename));
  }
  if (!MakeTemporary(
          folder_->path_,
          [&](const std::string& path) {
            return LinkDescriptor(fd_, folder, BaseName(path));
          },
          &temporary_)) {
    return Fail(ErrnoError(IoStep::kRename));
  }
  if (renameat(folder, BaseName(temporary_.path()).c_str(), folder,
               name_.c_str()) != 0) {
    return Fail(ErrnoError(IoStep::kRename));  // Discard removes it.
  }
  temporary_.Gone();
  return true;
}

void StagedFile::SyncStaged(
    std::span<StagedFile* const> staged, std::span<StagedFile* const> named,
    std::span<const OutputFolder* const> also_sync) noexcept {
  const auto waiting = [](const StagedFile* file) {
    return file != nullptr && file->staged_ && !file->synced_;
  };
  const auto is_named = [](const StagedFile* file) {
    return file != nullptr && file->placed_;
  };
  // The file systems of the call, each with a folder on it and how many
  // files it has: mostly one.
  struct System {
    const OutputFolder* folder;
    std::size_t files;
  };
  constexpr std::size_t kSystems = 8;
  System systems[kSystems];
  std::size_t system_count = 0;
  bool more = false;  // More file systems than the list holds.
  const auto count = [&](const OutputFolder* folder, std::size_t files) {
    for (std::size_t i = 0; i < system_count; ++i) {
      if (systems[i].folder->device_ == folder->device_) {
        systems[i].files += files;
        return;
      }
    }
    if (system_count < kSystems) {
      systems[system_count++] = System{folder, files};
    } else {
      more = true;
    }
  };
  for (const StagedFile* file : staged) {
    if (waiting(file)) count(file->folder_, 1);
  }
  for (const StagedFile* file : named) {
    if (is_named(file)) count(file->folder_, 1);
  }
  for (const OutputFolder* folder : also_sync) count(folder, 0);

  const auto on = [](const OutputFolder* folder, std::uint64_t device) {
    return folder->device_ == device;
  };
  for (std::size_t s = 0; s < system_count; ++s) {
    const std::uint64_t device = systems[s].folder->device_;
    // Past the list (never in practice), every file system is synced file
    // by file.
    bool each = more || systems[s].files <= kLargestGroupSyncedAlone;
    IoError error;
#if defined(__linux__)
    if (!each && syncfs(systems[s].folder->fd_) != 0) {
      each = errno == ENOSYS || errno == EINVAL;
      error = ErrnoError(IoStep::kSync);
    }
#else
    each = true;
#endif
    for (StagedFile* file : staged) {
      if (!waiting(file) || !on(file->folder_, device)) continue;
      IoError failed = error;  // The group's syncfs, when it failed.
      const bool durable =
          each ? SyncDescriptor(file->fd_, &failed)
               : failed.step == IoStep::kNone && WrittenOut(file->fd_, &failed);
      if (!durable) {
        file->Fail(failed);
        file->Discard();
        continue;
      }
      file->synced_ = true;
    }
    // The names: each folder once.
    const auto sync_folder = [&](const OutputFolder* folder, bool for_all) {
      IoError folder_error;
      if (folder->Sync(&folder_error)) return;
      for (StagedFile* file : named) {
        if (is_named(file) && on(file->folder_, device) &&
            (for_all || file->folder_ == folder)) {
          file->error_ = folder_error;
        }
      }
    };
    const auto named_before = [&](std::size_t end, const OutputFolder* folder) {
      return std::any_of(named.begin(), named.begin() + static_cast<long>(end),
                         [&](const StagedFile* file) {
                           return is_named(file) && file->folder_ == folder;
                         });
    };
    for (std::size_t i = 0; i < named.size(); ++i) {
      StagedFile* const file = named[i];
      if (!is_named(file) || !on(file->folder_, device)) continue;
      if (!each) {
        if (error.step != IoStep::kNone) file->error_ = error;
      } else if (!named_before(i, file->folder_)) {
        sync_folder(file->folder_, false);
      }
    }
    for (const OutputFolder* folder : also_sync) {
      if (each && on(folder, device) && !named_before(named.size(), folder)) {
        sync_folder(folder, true);
      }
    }
  }
}

void StagedFile::PlaceSynced(std::span<StagedFile* const> files) noexcept {
  for (StagedFile* file : files) {
    if (file == nullptr || !file->synced_) continue;
    if (!file->Place()) {
      file->Discard();
      continue;
    }
    file->placed_ = true;
    file->staged_ = false;
    file->synced_ = false;
    close(std::exchange(file->fd_, -1));
  }
}

void StagedFile::CommitStaged(
    std::span<StagedFile* const> files,
    std::span<const OutputFolder* const> also_sync) noexcept {
  SyncStaged(files);
  PlaceSynced(files);
  SyncStaged({}, files, also_sync);
}

}  // namespace tolvan::cli
