#include "batch/folders.h"

#include <sys/stat.h>
#include <system_error>

#include "file_walk.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the existing folder `folder` or one of the folders above it is
// the folder of `identity`.
bool AtOrUnder(fs::path folder, const struct stat& identity) {
  for (;;) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && SameIdentity(info, identity)) {
      return true;
    }
    if (!folder.has_relative_path()) return false;
    folder = folder.parent_path();
  }
}

}  // namespace

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

Folders::Folders(const fs::path& source, const fs::path& destination)
    : source_(source) {
  std::error_code ec;
  source_canonical_ = fs::canonical(source, ec);
  fs::path dest = fs::weakly_canonical(destination, ec);
  if (ec) dest = fs::absolute(destination, ec).lexically_normal();
  // A part that does not exist yet is only normalised: "src/new/.." comes
  // out as "src/", which names SRC all the same.
  if (!dest.has_filename()) dest = dest.parent_path();

  struct stat source_info {};
  struct stat dest_info {};
  const bool have_source = stat(source.c_str(), &source_info) == 0;
  destination_exists_ = lstat(destination.c_str(), &dest_info) == 0;
  if (destination_exists_ && stat(destination.c_str(), &dest_info) == 0 &&
      S_ISDIR(dest_info.st_mode)) {
    struct stat marker {};
    destination_marked_ =
        stat((destination / kOutputFolderMarker).c_str(), &marker) == 0 &&
        S_ISREG(marker.st_mode);
  }
  if (!have_source) return;

  // The nearest existing folder of DEST (DEST itself when it exists).
  fs::path existing = dest;
  while (existing.has_relative_path() && !fs::exists(existing, ec)) {
    existing = existing.parent_path();
  }
  const bool exists_whole = existing == dest;
  if (exists_whole && stat(dest.c_str(), &dest_info) == 0 &&
      SameIdentity(dest_info, source_info)) {
    place_ = DestinationPlace::kSame;
  } else if (AtOrUnder(existing, source_info)) {
    place_ = DestinationPlace::kInsideSource;
  } else if (exists_whole && AtOrUnder(source_canonical_, dest_info)) {
    place_ = DestinationPlace::kSourceInside;
  }
}

std::string Folders::SiblingSuggestion() const {
  fs::path given = source_.lexically_normal();
  if (!given.has_filename()) given = given.parent_path();
  const std::string name = given.filename().string();
  if (!name.empty() && name != "." && name != "..") {
    return (given.parent_path() / (name + "-converted")).string();
  }
  return (source_canonical_.parent_path() /
          (source_canonical_.filename().string() + "-converted"))
      .string();
}

std::string OutputFolderMarkerText() {
  return "This folder holds the output of tolvan batch. A run of tolvan "
         "batch into this folder never takes its files as inputs.\n";
}

}  // namespace tolvan::cli
