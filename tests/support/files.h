// Files around a run, without GoogleTest, so that the host program and the
// fuzz targets share them with the tests: whole-file I/O, the text an output
// path holds before a run that must leave it alone, and the check that such
// a run changed nothing and left nothing behind.
#ifndef TOLVAN_TESTS_SUPPORT_FILES_H_
#define TOLVAN_TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvan::testing_support {

// What an output path holds before a run that must leave it alone. It is
// no grade file, so a run that took it for its input would fail to load it.
inline constexpr char kOldOutput[] = "AN OLD OUTPUT THAT MUST SURVIVE\n";

// The bytes of a file; nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& path);
// Creates or truncates `path` with `bytes`; false when that fails.
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// `text` with the CR of every CR LF pair dropped: text written with the
// platform's line ends, compared with LF-only expectations.
std::string WithoutCrBeforeLf(const std::string& text);

// A folder of the system's temporary folder, removed with its contents with
// the object. Its name is the caller's: one that a folder of an earlier run
// still has is emptied first.
class ScopedFolder {
 public:
  explicit ScopedFolder(const std::string& name);
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;
  ~ScopedFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Changes the current directory for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
  ~ScopedCurrentDir();

 private:
  std::filesystem::path previous_;
};

// The names in `folder`, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// What a run left in `folder` beside the names in `allowed` (a temporary
// output, a stray report): the other names, sorted.
std::vector<std::string> LeftBehind(const std::filesystem::path& folder,
                                    const std::set<std::string>& allowed);

// The check of a run that must not write: `output` still holds `old` (or,
// when `old` is nullopt, does not exist) and `folder` holds nothing but
// `allowed`. Returns the faults, one a line; empty when there is none.
std::string UntouchedFaults(const std::filesystem::path& folder,
                            const std::set<std::string>& allowed,
                            const std::filesystem::path& output,
                            const std::optional<std::string>& old);

}  // namespace tolvan::testing_support

#endif  // TOLVAN_TESTS_SUPPORT_FILES_H_
