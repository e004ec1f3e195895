#include "files/file_walk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

bool EndsWithGrdAnyCase(std::string_view name) {
  constexpr std::string_view kExtension = ".grd";
  if (name.size() <= kExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  return std::equal(tail.begin(), tail.end(), kExtension.begin(),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == b;
                    });
}

// Matches one bracket expression at the start of `pattern` against `c`.
// Sets `length` to the expression's length, or 0 when it is not closed (the
// "[" then matches itself).
bool MatchSet(std::string_view pattern, char c, std::size_t* length) {
  std::size_t i = 1;
  const bool negated = i < pattern.size() && pattern[i] == '!';
  if (negated) ++i;
  bool matched = false;
  bool first = true;
  for (; i < pattern.size() && (first || pattern[i] != ']'); ++i) {
    first = false;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' &&
        pattern[i + 2] != ']') {
      if (pattern[i] <= c && c <= pattern[i + 2]) matched = true;
      i += 2;
    } else if (pattern[i] == c) {
      matched = true;
    }
  }
  if (i >= pattern.size()) {
    *length = 0;
    return false;
  }
  *length = i + 1;
  return matched != negated;
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view name) {
  // Iterative matching with one backtrack point for the last "*": linear in
  // practice and never recursive, whatever the pattern.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t length = 1;
      bool matched = false;
      if (pattern[p] == '?') {
        matched = true;
      } else if (pattern[p] == '[') {
        matched = MatchSet(pattern.substr(p), name[n], &length);
        if (length == 0) {
          length = 1;
          matched = name[n] == '[';
        }
      } else {
        matched = pattern[p] == name[n];
      }
      if (matched) {
        p += length;
        ++n;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    p = star + 1;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool FileSelection::Takes(std::string_view file_name) const {
  if (file_name == kOutputFolderMarker) return false;
  if (all) return true;
  if (globs.empty()) return EndsWithGrdAnyCase(file_name);
  return std::any_of(globs.begin(), globs.end(), [&](const std::string& g) {
    return GlobMatch(g, file_name);
  });
}

namespace {

// One walk below a root: the folders still to read, the files taken with
// their identities, and what could not be read.
class FolderWalk {
 public:
  FolderWalk(const fs::path& root, const FileSelection& selection,
             const fs::path& skip)
      : root_(root), selection_(selection) {
    skipping_ = !skip.empty() && stat(skip.c_str(), &skip_info_) == 0;
  }

  Listing Walk() && {
    // Folders still to read, relative to the root.
    std::vector<fs::path> folders = {fs::path()};
    while (!folders.empty()) {
      const fs::path relative = std::move(folders.back());
      folders.pop_back();
      ReadFolder(relative, &folders);
    }
    return TakeListing();
  }

 private:
  void NoteUnreadable(const fs::path& relative, bool folder,
                      const std::string& reason) {
    listing_.unreadable.push_back({relative, folder, reason});
  }

  // Reads one folder's entries: subfolders go onto `folders`, the files the
  // selection takes into the listing.
  void ReadFolder(const fs::path& relative, std::vector<fs::path>* folders) {
    DIR* dir = opendir((root_ / relative).c_str());
    if (dir == nullptr) {
      NoteUnreadable(relative, true, std::strerror(errno));
      return;
    }
    const int dir_fd = dirfd(dir);
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) {
          NoteUnreadable(
              relative, true,
              std::string("its listing broke off: ") + std::strerror(errno));
        }
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      TakeEntry(dir_fd, *entry, relative / name, folders);
    }
    closedir(dir);
  }

  void TakeEntry(int dir_fd, const dirent& entry, const fs::path& path,
                 std::vector<fs::path>* folders) {
    // The entry's own kind (a link is a link), from the listing where it
    // tells.
    unsigned char kind = entry.d_type;
    if (kind == DT_UNKNOWN) {
      struct stat own {};
      if (fstatat(dir_fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        NoteUnreadable(path, false, std::strerror(errno));
        return;
      }
      kind = S_ISDIR(own.st_mode)   ? DT_DIR
             : S_ISLNK(own.st_mode) ? DT_LNK
             : S_ISREG(own.st_mode) ? DT_REG
                                    : DT_FIFO;
    }
    if (kind == DT_DIR) {
      struct stat info {};
      if (fstatat(dir_fd, entry.d_name, &info, 0) != 0) {
        NoteUnreadable(path, true, std::strerror(errno));
      } else if (!skipping_ || info.st_dev != skip_info_.st_dev ||
                 info.st_ino != skip_info_.st_ino) {
        folders->push_back(path);
      }
      return;
    }
    if (!selection_.Takes(entry.d_name)) return;
    if (kind != DT_REG && kind != DT_LNK) {
      NoteUnreadable(path, false, "not a regular file");
      return;
    }
    TakeFile(dir_fd, entry.d_name, kind == DT_LNK, path);
  }

  // The file itself, links followed.
  void TakeFile(int dir_fd, const char* name, bool link, const fs::path& path) {
    struct stat target {};
    if (fstatat(dir_fd, name, &target, 0) != 0) {
      const int error = errno;
      if (!link) {
        NoteUnreadable(path, false, std::strerror(error));
      } else {
        NoteUnreadable(path, false,
                       "a symbolic link to nothing that can be read" +
                           (error == ENOENT || error == ENOTDIR
                                ? std::string()
                                : ": " + std::string(std::strerror(error))));
      }
    } else if (S_ISREG(target.st_mode)) {
      files_.emplace_back(
          path, FileIdentity{static_cast<std::uint64_t>(target.st_dev),
                             static_cast<std::uint64_t>(target.st_ino)});
    } else if (S_ISDIR(target.st_mode)) {
      // A linked folder: not entered, on purpose.
    } else {
      NoteUnreadable(path, false, "not a regular file");
    }
  }

  // The files and the unreadable entries in path order.
  Listing TakeListing() {
    std::sort(files_.begin(), files_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    listing_.files.reserve(files_.size());
    listing_.identities.reserve(files_.size());
    for (auto& [path, identity] : files_) {
      listing_.files.push_back(std::move(path));
      listing_.identities.push_back(identity);
    }
    std::sort(listing_.unreadable.begin(), listing_.unreadable.end(),
              [](const Unreadable& a, const Unreadable& b) {
                return a.relative < b.relative;
              });
    return std::move(listing_);
  }

  const fs::path& root_;
  const FileSelection& selection_;
  struct stat skip_info_ {};
  bool skipping_ = false;
  Listing listing_;
  std::vector<std::pair<fs::path, FileIdentity>> files_;
};

}  // namespace

Listing ListFiles(const fs::path& root, const FileSelection& selection,
                  const fs::path& skip) {
  return FolderWalk(root, selection, skip).Walk();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::path(a).lexically_normal() ==
         std::filesystem::path(b).lexically_normal();
}

}  // namespace tolvan::cli
