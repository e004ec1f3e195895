// Where a path leads, so that two paths that reach one file (through a
// symbolic link, a hard link, "..", or a file that does not exist yet) can be
// told apart from two files; and the run report, opened only when it is none
// of the run's own files.
#ifndef TOLVAN_OUTPUT_FILE_IDENTITY_H_
#define TOLVAN_OUTPUT_FILE_IDENTITY_H_

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tolvan {

// The file that a path leads to, every link followed.
struct FileLocation {
  enum class Kind {
    kUnknown,  // The path could not be looked at (no permission, a loop).
    kFile,     // A file exists there (any kind): `device` and `inode`.
    kMissing,  // No file is there yet: `resolved` is where one would go.
  };
  Kind kind = Kind::kUnknown;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool character_device = false;  // kFile: a terminal, /dev/null, ...
  bool regular = false;           // kFile: a regular file.
  // kMissing: the absolute path at which the file would be created, with
  // every link (a dangling link at the end included), "." and ".." resolved.
  std::string resolved;
};

// Looks at `path` (links followed). On Windows a missing file's path is
// made absolute, but a link that leads nowhere is not followed.
FileLocation LocateFile(const std::string& path);

// True when both lead to one file: the same device and inode, or for two
// missing files the same resolved path. Unknown locations are never the
// same as anything.
bool SameFile(const FileLocation& a, const FileLocation& b);

// Opens `path` for writing text, created or truncated, unless it is one of
// the files `apart` (each a path; null entries are skipped): it is looked at
// before anything is created or truncated, and again through the opened
// file, so that a link to one of them, a hard link of one or one of them by
// its own name is left untouched. Null when it is one of them or cannot be
// opened.
std::FILE* OpenTextApartFrom(const char* path,
                             std::span<const char* const> apart);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_FILE_IDENTITY_H_
