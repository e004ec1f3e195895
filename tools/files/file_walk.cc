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

Listing ListFiles(const fs::path& root, const FileSelection& selection,
                  const fs::path& skip) {
  Listing listing;
  struct stat skip_info {};
  const bool skipping = !skip.empty() && stat(skip.c_str(), &skip_info) == 0;
  const auto unreadable = [&](const fs::path& relative, bool folder,
                              const std::string& reason) {
    listing.unreadable.push_back({relative, folder, reason});
  };
  std::vector<std::pair<fs::path, FileIdentity>> files;
  // Folders still to read, relative to the root.
  std::vector<fs::path> folders = {fs::path()};
  while (!folders.empty()) {
    const fs::path relative = std::move(folders.back());
    folders.pop_back();
    DIR* dir = opendir((root / relative).c_str());
    if (dir == nullptr) {
      unreadable(relative, true, std::strerror(errno));
      continue;
    }
    const int dir_fd = dirfd(dir);
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) {
          unreadable(
              relative, true,
              std::string("its listing broke off: ") + std::strerror(errno));
        }
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const fs::path path = relative / name;
      // The entry's own kind (a link is a link), from the listing where it
      // tells.
      unsigned char kind = entry->d_type;
      struct stat own {};
      if (kind == DT_UNKNOWN) {
        if (fstatat(dir_fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
          unreadable(path, false, std::strerror(errno));
          continue;
        }
        kind = S_ISDIR(own.st_mode)   ? DT_DIR
               : S_ISLNK(own.st_mode) ? DT_LNK
               : S_ISREG(own.st_mode) ? DT_REG
                                      : DT_FIFO;
      }
      if (kind == DT_DIR) {
        struct stat info {};
        if (fstatat(dir_fd, entry->d_name, &info, 0) != 0) {
          unreadable(path, true, std::strerror(errno));
        } else if (!skipping || info.st_dev != skip_info.st_dev ||
                   info.st_ino != skip_info.st_ino) {
          folders.push_back(path);
        }
        continue;
      }
      if (!selection.Takes(name)) continue;
      if (kind != DT_REG && kind != DT_LNK) {
        unreadable(path, false, "not a regular file");
        continue;
      }
      // The file itself, links followed.
      struct stat target {};
      if (fstatat(dir_fd, entry->d_name, &target, 0) != 0) {
        const int error = errno;
        if (kind != DT_LNK) {
          unreadable(path, false, std::strerror(error));
        } else {
          unreadable(path, false,
                     "a symbolic link to nothing that can be read" +
                         (error == ENOENT || error == ENOTDIR
                              ? std::string()
                              : ": " + std::string(std::strerror(error))));
        }
      } else if (S_ISREG(target.st_mode)) {
        files.emplace_back(
            path, FileIdentity{static_cast<std::uint64_t>(target.st_dev),
                               static_cast<std::uint64_t>(target.st_ino)});
      } else if (S_ISDIR(target.st_mode)) {
        // A linked folder: not entered, on purpose.
      } else {
        unreadable(path, false, "not a regular file");
      }
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  listing.files.reserve(files.size());
  listing.identities.reserve(files.size());
  for (auto& [path, identity] : files) {
    listing.files.push_back(std::move(path));
    listing.identities.push_back(identity);
  }
  std::sort(listing.unreadable.begin(), listing.unreadable.end(),
            [](const Unreadable& a, const Unreadable& b) {
              return a.relative < b.relative;
            });
  return listing;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::path(a).lexically_normal() ==
         std::filesystem::path(b).lexically_normal();
}

}  // namespace tolvan::cli
