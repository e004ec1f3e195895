// Which files under a folder `tolvan batch` converts, and finding them.
#ifndef TOLVAN_TOOLS_FILE_WALK_H_
#define TOLVAN_TOOLS_FILE_WALK_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan::cli {

// The file that `tolvan batch` puts in every DEST folder it creates, to
// know the folder for its own output later. Never taken as an input.
inline constexpr char kOutputFolderMarker[] = ".tolvan-batch";

// Which regular files count as grade files. By default, those whose name
// ends in ".grd" in any mix of case; with `all`, every regular file; with
// `globs`, those whose file name matches any of the patterns. The marker of
// an output folder is never taken.
struct FileSelection {
  bool all = false;
  std::vector<std::string> globs;

  bool Takes(std::string_view file_name) const;
};

// Shell-style match of a whole file name: "*" matches any run of characters,
// "?" any one character, "[abc]", "[a-z]" and "[!abc]" one character of (or
// not of) a set; every other character matches itself, case-sensitively.
bool GlobMatch(std::string_view pattern, std::string_view name);

// A part of the tree that cannot be read: a folder that cannot be listed
// (or whose listing broke off), or an entry that cannot be looked at, or
// one that the selection takes by its name but that is no regular file (a
// link to nothing, a named pipe, a device).
struct Unreadable {
  std::filesystem::path relative;  // Relative to the root; "" for the root.
  bool folder = false;
  std::string reason;  // The system's reason, or what the entry is.
};

// A file by what it is rather than by its name: its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct Listing {
  std::vector<std::filesystem::path> files;  // Relative to the root, sorted.
  // The file behind each of `files` (links followed), in the same order.
  std::vector<FileIdentity> identities;
  std::vector<Unreadable> unreadable;  // Sorted by path.
};

// The regular files under `root` (symbolic links to regular files included;
// linked folders are not entered) that `selection` takes, as paths relative
// to `root`, and everything under `root` that cannot be read: nothing is
// passed over in silence but linked folders, the folder `skip` and the
// names the selection does not take. The folder `skip` (when not empty and
// existing) is not entered, however it is reached (it is known by its
// device and inode). Each folder is read once, and each entry looked at by
// its name in it (one look for a file the selection takes, none for one it
// does not, where the folder's listing tells the kinds).
Listing ListFiles(const std::filesystem::path& root,
                  const FileSelection& selection,
                  const std::filesystem::path& skip);

// True when `a` and `b` name one file: the same existing file (links
// followed), or the same path spelled alike. Guards inputs from being
// written over.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_FILE_WALK_H_
