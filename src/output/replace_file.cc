#include "output/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#if defined(_WIN32)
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
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tolvan {
namespace {

// Tries with fresh names when a temporary name is taken (a leftover of a
// process that died, or a run of another thread).
constexpr int kTemporaryAttempts = 100;

std::atomic<unsigned> g_temporary_count{0};

// The folder part of `path` with its trailing separator; "" for a bare name.
std::string FolderOf(const std::string& path) {
#if defined(_WIN32)
  const std::size_t end = path.find_last_of("/\\:");
#else
  const std::size_t end = path.rfind('/');
#endif
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// A hidden name in `folder`, short enough for any file system whatever the
// length of the output's own name.
std::string TemporaryName(const std::string& folder, unsigned long process) {
  return folder + ".tolvan-" + std::to_string(process) + "-" +
         std::to_string(g_temporary_count.fetch_add(1)) + ".tmp";
}

#if defined(_WIN32)

unsigned long ProcessId() { return GetCurrentProcessId(); }

// A binary stream over `handle`, which it takes over; null (the handle
// closed) when that fails.
std::FILE* StreamOf(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                 _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) _close(fd);
  return stream;
}

bool SyncToDisk(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool MoveOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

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

#else

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

constexpr int kMaxLinks = 40;

// Follows symbolic links from `path` to the file that writing `path` would
// write. Sets `*exists` and, when it exists, `*info`. Returns false when the
// path cannot be looked at (a component that is not a folder, a folder that
// may not be searched, a link that cannot be read, a loop of links).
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
  return false;
}

std::FILE* StreamOf(int fd) {
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) close(fd);
  return stream;
}

// A file system that cannot sync (EINVAL) still holds what was written.
bool SyncToDisk(std::FILE* stream) {
  return fsync(fileno(stream)) == 0 || errno == EINVAL;
}

bool MoveOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

#endif

}  // namespace

ReplaceFile::~ReplaceFile() { Discard(); }

void ReplaceFile::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    RemoveFile(temporary_);
    temporary_.clear();
  }
}

#if defined(_WIN32)

bool ReplaceFile::Open(const std::string& path) {
  Discard();
  if (path.empty()) return false;
  std::string target = path;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) !=
          0) {
    return false;
  }
  // Devices (NUL, CON, COM1, ...) and pipes open as existing files that are
  // not disk files; they are written directly.
  const HANDLE existing = CreateFileA(
      path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      stream_ = StreamOf(existing);
      if (stream_ == nullptr) return false;
      target_ = path;
      direct_ = true;
      return true;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      target = FinalPath(existing, path);
    }
    CloseHandle(existing);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;  // A missing folder, no access, a sharing violation.
  }

  const std::string folder = FolderOf(target);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string name = TemporaryName(folder, ProcessId());
    const HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    temporary_ = std::move(name);
    return AdoptTemporary(StreamOf(handle), std::move(target));
  }
  return false;
}

#else

bool ReplaceFile::Open(const std::string& path) {
  Discard();
  if (path.empty()) return false;
  std::string target;
  bool exists = false;
  struct stat info {};
  if (!FollowLinks(path, &target, &exists, &info)) return false;
  if (exists && S_ISDIR(info.st_mode)) return false;

  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a pipe cannot be replaced: it is written in place.
    const int fd =
        open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    stream_ = StreamOf(fd);
    if (stream_ == nullptr) return false;
    target_ = std::move(target);
    direct_ = true;
    return true;
  }

  // The plain open would refuse a file we may not write, although the folder
  // would let us replace it.
  if (exists && access(target.c_str(), W_OK) != 0) return false;
  const mode_t mode = exists ? (info.st_mode & 0777) : 0666;
  const std::string folder = FolderOf(target);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string name = TemporaryName(folder, ProcessId());
    const int fd =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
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
  return false;
}

#endif

bool ReplaceFile::AdoptTemporary(std::FILE* stream, std::string target) {
  stream_ = stream;
  if (stream_ == nullptr) {
    Discard();
    return false;
  }
  target_ = std::move(target);
  direct_ = false;
  return true;
}

bool ReplaceFile::Write(std::string_view bytes) {
  if (stream_ == nullptr) return false;
  return bytes.empty() ||
         std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
}

bool ReplaceFile::Commit() {
  if (stream_ == nullptr) return false;
  // A failed buffered write can leave fclose returning 0 after the failed
  // flush, so the stream's error flag is checked first.
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  if (ok && !direct_) ok = SyncToDisk(stream_);
  std::FILE* stream = std::exchange(stream_, nullptr);
  if (std::fclose(stream) != 0) ok = false;
  if (ok && !direct_) ok = MoveOver(temporary_, target_);
  if (ok) temporary_.clear();
  Discard();
  return ok;
}

}  // namespace tolvan
