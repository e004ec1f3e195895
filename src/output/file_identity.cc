#include "output/file_identity.h"

#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvan {
namespace {

// The locations of `paths`, null entries skipped.
std::vector<FileLocation> LocateAll(std::span<const char* const> paths) {
  std::vector<FileLocation> locations;
  for (const char* path : paths) {
    if (path != nullptr) locations.push_back(LocateFile(path));
  }
  return locations;
}

bool IsOneOf(const FileLocation& where,
             const std::vector<FileLocation>& others) {
  for (const FileLocation& other : others) {
    if (SameFile(where, other)) return true;
  }
  return false;
}

#if !defined(_WIN32)

// Links that lead to links are followed this far, as the kernel does.
constexpr int kMaxLinks = 40;

FileLocation Located(const struct stat& info) {
  FileLocation where;
  where.kind = FileLocation::Kind::kFile;
  where.device = static_cast<std::uint64_t>(info.st_dev);
  where.inode = static_cast<std::uint64_t>(info.st_ino);
  where.character_device = S_ISCHR(info.st_mode);
  where.regular = S_ISREG(info.st_mode);
  return where;
}

// The folder part of `path` with its separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t end = path.rfind('/');
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// Where a file at `path`, which does not exist, would be created: the links
// at its end followed by hand (a dangling one leads to where it points), its
// folder resolved by realpath, or, when the folder is missing too, the same
// way. False when that cannot be told.
bool ResolveMissing(std::string path, int depth, std::string* resolved) {
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (hops == kMaxLinks) return false;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
      return false;
    }
    std::string next(target, static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : FolderOf(path) + next;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  // A path that ends in "." or ".." names a folder, which exists or not.
  if (name.empty() || name == "." || name == "..") return false;
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  std::string where;
  char buffer[PATH_MAX];
  if (realpath(folder.c_str(), buffer) != nullptr) {
    where = buffer;
  } else if (errno != ENOENT || depth == kMaxLinks ||
             !ResolveMissing(folder, depth + 1, &where)) {
    return false;
  }
  *resolved = (where == "/" ? "" : where) + "/" + name;
  return true;
}

#else

FileLocation Located(HANDLE handle) {
  FileLocation where;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return where;
  where.kind = FileLocation::Kind::kFile;
  where.device = info.dwVolumeSerialNumber;
  where.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                info.nFileIndexLow;
  const DWORD type = GetFileType(handle);
  where.character_device = type == FILE_TYPE_CHAR;
  where.regular = type == FILE_TYPE_DISK &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return where;
}

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

#endif

}  // namespace

bool SameFile(const FileLocation& a, const FileLocation& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case FileLocation::Kind::kUnknown:
      return false;
    case FileLocation::Kind::kFile:
      return a.device == b.device && a.inode == b.inode;
    case FileLocation::Kind::kMissing:
      return a.resolved == b.resolved;
  }
  return false;
}

#if !defined(_WIN32)

FileLocation LocateFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return Located(info);
  FileLocation where;
  if (errno == ENOENT && ResolveMissing(path, 0, &where.resolved)) {
    where.kind = FileLocation::Kind::kMissing;
  }
  return where;
}

std::FILE* OpenTextApartFrom(const char* path,
                             std::span<const char* const> apart) {
  const std::vector<FileLocation> others = LocateAll(apart);
  // An existing file is opened without truncating it, and a missing one
  // created only when it would not be one of the others (through a link
  // that leads nowhere yet): only a file that is none of them is emptied.
  int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT || IsOneOf(LocateFile(path), others)) return nullptr;
    fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || IsOneOf(Located(info), others) ||
      (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) close(fd);
  return stream;
}

#else

FileLocation LocateFile(const std::string& path) {
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const FileLocation where = Located(handle);
    CloseHandle(handle);
    return where;
  }
  FileLocation where;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    return where;
  }
  char buffer[MAX_PATH * 4];
  const DWORD length =
      GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) return where;
  // Windows' names are compared without regard to case.
  for (DWORD i = 0; i < length; ++i) {
    char& c = buffer[i];
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  where.kind = FileLocation::Kind::kMissing;
  where.resolved.assign(buffer, length);
  return where;
}

std::FILE* OpenTextApartFrom(const char* path,
                             std::span<const char* const> apart) {
  const std::vector<FileLocation> others = LocateAll(apart);
  const HANDLE handle =
      CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const FileLocation where = Located(handle);
    CloseHandle(handle);
    if (IsOneOf(where, others)) return nullptr;
  } else if (IsOneOf(LocateFile(path), others)) {
    return nullptr;
  }
  // Text mode: the report's line ends are the platform's.
  return std::fopen(path, "w");
}

#endif

}  // namespace tolvan
