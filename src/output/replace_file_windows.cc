// ReplaceFile on Windows: devices and pipes told apart by their file type,
// links (reparse points) followed through an open handle, the temporary file
// created with CREATE_NEW, FlushFileBuffers before MoveFileEx.
//
// GetFinalPathNameByHandleA came with Windows Vista.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// <windows.h> maps the name ReplaceFile to its function ReplaceFileA; here
// it is the class of replace_file.h.
#undef ReplaceFile

#include <cerrno>
#include <cstdint>
#include <utility>

#include "output/replace_file.h"
#include "output/replace_file_platform.h"

namespace tolvan {
namespace {

// The errno value closest to a system error code.
int ErrnoFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

// GetLastError(), just after a failed call of the system, as the error of
// `step`.
IoError SystemError(IoStep step) {
  const DWORD code = GetLastError();
  return IoError{step, ErrnoFor(code), code};
}

}  // namespace

namespace replace_file_internal {

std::string FolderOf(const std::string& path) {
  const std::size_t end = path.find_last_of("/\\:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

std::string HostIdentity() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = sizeof name;
  if (GetComputerNameA(name, &length) == 0) return std::string();
  return std::string(name, length);
}

bool SyncToDisk(std::FILE* stream, IoError* error) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE) {
    *error = ErrnoError(IoStep::kSync);
    return false;
  }
  if (FlushFileBuffers(handle) != 0) return true;
  *error = SystemError(IoStep::kSync);
  return false;
}

bool MoveOver(const std::string& from, const std::string& to, IoError* error) {
  if (MoveFileExA(from.c_str(), to.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  *error = SystemError(IoStep::kRename);
  return false;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

}  // namespace replace_file_internal

namespace {

// A binary stream over `handle`, which it takes over; null (errno set, the
// handle closed) when that fails.
std::FILE* StreamOf(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                 _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    const int error = errno;
    CloseHandle(handle);
    errno = error;
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errno;
    _close(fd);
    errno = error;
  }
  return stream;
}

// The file a link at `path` leads to, through an open handle of it; `path`
// itself when that cannot be told.
std::string FinalPath(HANDLE handle, const std::string& path) {
  const DWORD length =
      GetFinalPathNameByHandleA(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (length == 0) return path;
  std::string final_path(length, '\0');
  const DWORD written = GetFinalPathNameByHandleA(handle, final_path.data(),
                                                  length, FILE_NAME_NORMALIZED);
  if (written == 0 || written >= length) return path;
  final_path.resize(written);
  return final_path;
}

}  // namespace

// Windows has no paths that name a descriptor of the process.
int OwnDescriptorOf(const std::string&) { return -1; }

bool ReplaceFile::Open(const std::string& path) {
  Discard();
  error_ = IoError{};
  if (path.empty()) return Fail(IoError{IoStep::kOpen, ENOENT, 0});
  std::string target = path;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Fail(IoError{IoStep::kOpen, EISDIR, 0});
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return Fail(IoError{IoStep::kOpen, EACCES, ERROR_ACCESS_DENIED});
    }
  }
  // Devices (NUL, CON, COM1, ...) and pipes open as existing files that are
  // not disk files; they are written directly.
  const HANDLE existing = CreateFileA(
      path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      return AdoptInPlace(StreamOf(existing), path);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      target = FinalPath(existing, path);
    }
    CloseHandle(existing);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    // A missing folder, no access, a sharing violation.
    return Fail(SystemError(IoStep::kOpen));
  }

  const std::string folder = replace_file_internal::FolderOf(target);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const HANDLE handle =
        CreateFileA(temporary_.Announce(folder).c_str(), GENERIC_WRITE, 0,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD create_error = GetLastError();
    temporary_.Created(handle != INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) {
      SetLastError(create_error);
      if (create_error == ERROR_FILE_EXISTS) continue;
      return Fail(SystemError(IoStep::kCreate));
    }
    return AdoptTemporary(StreamOf(handle), std::move(target));
  }
  return Fail(IoError{IoStep::kCreate, EEXIST, ERROR_FILE_EXISTS});
}

}  // namespace tolvan
