// Which files under a folder `tolvan batch` converts, and finding them.
#ifndef TOLVAN_TOOLS_FILE_WALK_H_
#define TOLVAN_TOOLS_FILE_WALK_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan::cli {

// Which regular files count as grade files. By default, those whose name
// ends in ".grd" in any mix of case; with `all`, every regular file; with
// `globs`, those whose file name matches any of the patterns.
struct FileSelection {
  bool all = false;
  std::vector<std::string> globs;

  bool Takes(std::string_view file_name) const;
};

// Shell-style match of a whole file name: "*" matches any run of characters,
// "?" any one character, "[abc]", "[a-z]" and "[!abc]" one character of (or
// not of) a set; every other character matches itself, case-sensitively.
bool GlobMatch(std::string_view pattern, std::string_view name);

// The regular files under `root` (symbolic links to regular files included;
// linked folders are not entered) that `selection` takes, as paths relative
// to `root`, sorted. The folder `skip`, when it is not empty and lies under
// `root`, is not entered. Folders that cannot be read are passed over and
// named in `problems`.
std::vector<std::filesystem::path> ListFiles(
    const std::filesystem::path& root, const FileSelection& selection,
    const std::filesystem::path& skip, std::vector<std::string>* problems);

// True when `a` and `b` name one file: the same existing file (links
// followed), or the same path spelled alike. Guards inputs from being
// written over.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_FILE_WALK_H_
