// What keeps `tolvan batch` from writing over its inputs: where DEST lies
// against SRC, and which paths are inputs.
#ifndef TOLVAN_TOOLS_BATCH_PATH_GUARD_H_
#define TOLVAN_TOOLS_BATCH_PATH_GUARD_H_

#include <filesystem>
#include <set>

namespace tolvan::cli {

// True when `inner` is `outer` or lies under it, component by component
// (both canonical).
bool IsWithin(const std::filesystem::path& inner,
              const std::filesystem::path& outer);

class PathGuard {
 public:
  // `source` is SRC, canonical; `destination` is DEST as given, which need
  // not exist yet.
  PathGuard(std::filesystem::path source,
            const std::filesystem::path& destination);

  // DEST names SRC itself.
  bool DestinationIsSource() const { return destination_is_source_; }
  // DEST when it lies under SRC (the listing of inputs must not enter it),
  // else empty.
  const std::filesystem::path& DestinationInsideSource() const {
    return inside_;
  }

  // Takes `path` as one of the inputs.
  void AddInput(const std::filesystem::path& path);
  // True when `path`, with links followed as far as it exists, is one of
  // the inputs.
  bool IsInput(const std::filesystem::path& path) const;

 private:
  std::filesystem::path source_;
  bool destination_is_source_ = false;
  std::filesystem::path inside_;
  std::set<std::filesystem::path> inputs_;  // Canonical.
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_PATH_GUARD_H_
