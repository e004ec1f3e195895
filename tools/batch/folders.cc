#include "batch/folders.h"

#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#include "files/file_walk.h"
#include "files/output_guard.h"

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

DestinationFolders::DestinationFolders(fs::path destination, bool fresh,
                                       OutputGuard* guard, std::size_t budget)
    : destination_(std::move(destination)),
      destination_fresh_(fresh),
      guard_(guard),
      budget_(budget > 0 ? budget : 1) {}

std::shared_ptr<const OutputFolder> DestinationFolders::Get(
    const fs::path& relative, std::string* why, bool* fresh) {
  const std::string key = relative.generic_string();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (const auto found = open_.find(key); found != open_.end()) {
    *fresh = found->second.fresh;
    return found->second.folder;
  }
  Open open = OpenLocked(key, why);
  *fresh = open.fresh;
  // An output goes there: the folder is swept once, spelled as the
  // output's folder is (DEST/a/b).
  if (open.folder != nullptr) {
    guard_->SweepFolder((destination_ / relative / "f").parent_path().string());
  }
  return open.folder;
}

DestinationFolders::Open DestinationFolders::OpenLocked(
    const std::string& relative, std::string* why) {
  if (const auto found = open_.find(relative); found != open_.end()) {
    return found->second;
  }
  // The files come in the order of their paths, so that the folders in use
  // change slowly: past the budget, the open ones are let go at once (a
  // folder let go is no longer taken for fresh when it is opened again).
  if (open_.size() >= budget_) open_.clear();
  const auto folder = std::make_shared<OutputFolder>();
  Open open{folder, false};
  IoError error;
  const std::string path = relative.empty()
                               ? destination_.string()
                               : (destination_ / fs::path(relative)).string();
  if (relative.empty()) {
    if (!folder->Open(destination_.string(), &error)) {
      *why =
          "cannot open the folder " + path + ": " + std::strerror(error.code);
      return {};
    }
    open.fresh = destination_fresh_ && !opened_destination_;
    opened_destination_ = true;
  } else {
    const fs::path parts(relative);
    const Open parent = OpenLocked(parts.parent_path().generic_string(), why);
    if (parent.folder == nullptr) return {};
    bool created = false;
    if (!folder->OpenChild(*parent.folder, parts.filename().string(), &created,
                           &error)) {
      *why =
          "cannot create the folder " + path + ": " + std::strerror(error.code);
      return {};
    }
    open.fresh = created;
    if (created) changed_.push_back(parent.folder);
  }
  open_.emplace(relative, open);
  return open;
}

std::vector<std::shared_ptr<const OutputFolder>>
DestinationFolders::TakeChanged() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(changed_, {});
}

}  // namespace tolvan::cli
