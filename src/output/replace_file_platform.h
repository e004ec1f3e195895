// What ReplaceFile's shared code (replace_file.cc) needs from the platform
// file (replace_file_posix.cc or replace_file_windows.cc). Internal to
// src/output.
#ifndef TOLVAN_OUTPUT_REPLACE_FILE_PLATFORM_H_
#define TOLVAN_OUTPUT_REPLACE_FILE_PLATFORM_H_

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "model/result.h"

namespace tolvan::replace_file_internal {

// Tries with fresh names when a temporary name is taken (a leftover of a
// process that died, or a run of another thread).
inline constexpr int kTemporaryAttempts = 100;

// Shared (replace_file.cc).
//
// A hidden name in `folder`, short enough for any file system whatever the
// length of the output's own name, unique within the process:
// ".tolvan-HOST-PID-N.tmp" (see TemporaryHostId).
std::string TemporaryName(const std::string& folder);
// The hooks around the creation and the end of a temporary file (see
// TemporaryFileHooks); each does nothing when no hooks are set.
int TemporaryCreating(const std::string& path);
void TemporaryCreated(int token, bool created);
void TemporaryGone(int token);
// errno, just after a failed call of the C library, as the error of `step`.
IoError ErrnoError(IoStep step);

// Makes a temporary file under a fresh name in `folder` (TemporaryName) by
// `make(name)`, which returns false with errno set when it fails (EEXIST: the
// name is taken, and another is tried), telling the hooks of it. True with
// the name in `*path` and the hooks' token in `*token`; false with errno set
// when `make` failed otherwise or every name tried was taken. POSIX (errno).
template <typename Make>
bool MakeTemporary(const std::string& folder, const Make& make,
                   std::string* path, int* token) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string name = TemporaryName(folder);
    const int taken = TemporaryCreating(name);
    const bool made = make(name);
    const int error = errno;
    TemporaryCreated(taken, made);
    if (made) {
      *path = std::move(name);
      *token = taken;
      return true;
    }
    errno = error;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Per platform.
//
// The folder part of `path` with its trailing separator; "" for a bare name.
std::string FolderOf(const std::string& path);
unsigned long ProcessId();
// What tells this host (and, where there are such, this process id
// namespace) from others, in any form; TemporaryHostId hashes it.
std::string HostIdentity();
// Forces what was written to `stream` to the disk.
bool SyncToDisk(std::FILE* stream, IoError* error);
// Moves the file `from` over `to`, replacing it.
bool MoveOver(const std::string& from, const std::string& to, IoError* error);
void RemoveFile(const std::string& path);
// POSIX: gives the new file of descriptor `fd` the owner (where the process
// may) and the permission bits `mode` of the file it replaces.
void TakeOwnerAndMode(int fd, unsigned long owner, unsigned long group,
                      unsigned mode);
// Closes a descriptor of batch mode (see OpenStaged).
void CloseDescriptor(int fd);

}  // namespace tolvan::replace_file_internal

#endif  // TOLVAN_OUTPUT_REPLACE_FILE_PLATFORM_H_
