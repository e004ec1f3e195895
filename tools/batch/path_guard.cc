#include "batch/path_guard.h"

#include <system_error>
#include <utility>

namespace tolvan::cli {

namespace fs = std::filesystem;

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

PathGuard::PathGuard(fs::path source, const fs::path& destination)
    : source_(std::move(source)) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(destination, ec);
  if (ec) return;
  // A part that does not exist yet is only normalised: "src/new/.." comes
  // out as "src/", which names SRC all the same.
  if (!canonical.has_filename()) canonical = canonical.parent_path();
  destination_is_source_ = canonical == source_;
  // DEST under SRC: its files are outputs, never inputs.
  if (IsWithin(canonical, source_)) inside_ = canonical;
}

void PathGuard::AddInput(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  if (!ec) inputs_.insert(std::move(canonical));
}

bool PathGuard::IsInput(const fs::path& path) const {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return !ec && inputs_.count(canonical) != 0;
}

}  // namespace tolvan::cli
