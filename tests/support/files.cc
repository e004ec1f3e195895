#include "support/files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tolvan::testing_support {

namespace fs = std::filesystem;

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

std::string WithoutCrBeforeLf(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

ScopedFolder::ScopedFolder(const std::string& name)
    : path_(fs::temp_directory_path() / name) {
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScopedFolder::~ScopedFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir)
    : previous_(fs::current_path()) {
  fs::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> LeftBehind(const fs::path& folder,
                                    const std::set<std::string>& allowed) {
  std::vector<std::string> extra;
  for (const std::string& name : FolderEntries(folder)) {
    if (allowed.count(name) == 0) extra.push_back(name);
  }
  return extra;
}

std::string UntouchedFaults(const fs::path& folder,
                            const std::set<std::string>& allowed,
                            const fs::path& output,
                            const std::optional<std::string>& old) {
  std::string faults;
  const std::optional<std::string> now = ReadBytes(output);
  if (now != old) {
    faults += old ? (now ? "the output path was changed\n"
                         : "the output path was removed\n")
                  : "an output file was written\n";
  }
  for (const std::string& name : LeftBehind(folder, allowed)) {
    faults += "left behind: " + name + "\n";
  }
  return faults;
}

}  // namespace tolvan::testing_support
