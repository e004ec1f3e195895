#include "files/output_guard.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

#include "cli/command.h"
#include "cli/messages.h"
#include "files/standard_streams.h"
#include "files/temporaries.h"
#include "output/file_identity.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

std::pair<std::uint64_t, std::uint64_t> IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

void OutputGuard::AddInput(const std::string& path) {
  struct stat info {};
  const int status = path == kStandardStream ? fstat(STDIN_FILENO, &info)
                                             : stat(path.c_str(), &info);
  if (status != 0 || S_ISCHR(info.st_mode)) return;
  inputs_.insert(IdentityOf(info));
}

void OutputGuard::AddInput(std::uint64_t device, std::uint64_t inode) {
  inputs_.insert({device, inode});
}

bool OutputGuard::IsInput(const std::string& path) const {
  struct stat info {};
  const int status = path == kStandardStream ? fstat(STDOUT_FILENO, &info)
                                             : stat(path.c_str(), &info);
  if (status != 0) return false;
  return inputs_.count(IdentityOf(info)) != 0;
}

bool OutputGuard::IsInput(std::uint64_t device, std::uint64_t inode) const {
  return inputs_.count({device, inode}) != 0;
}

void OutputGuard::RefuseInput(const std::string& path,
                              const std::string& what) const {
  if (!IsInput(path)) return;
  throw UsageError(what + (path == kStandardStream ? "" : " '" + path + "'") +
                   " is one of the inputs; nothing is ever written over an "
                   "input");
}

std::optional<std::pair<std::size_t, std::size_t>> OutputGuard::FindSharedFile(
    const std::vector<std::string>& paths) {
  // Each location once, as a key: "F" and the identity of an existing file,
  // "M" and the resolved path of a missing one.
  std::map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    FileLocation where;
    if (paths[i] == kStandardStream) {
      struct stat info {};
      if (fstat(STDOUT_FILENO, &info) != 0) continue;
      where.kind = FileLocation::Kind::kFile;
      std::tie(where.device, where.inode) = IdentityOf(info);
      where.character_device = S_ISCHR(info.st_mode);
    } else {
      where = LocateFile(paths[i]);
    }
    std::string key;
    if (where.kind == FileLocation::Kind::kFile && !where.character_device) {
      key = "F" + std::to_string(where.device) + ":" +
            std::to_string(where.inode);
    } else if (where.kind == FileLocation::Kind::kMissing) {
      key = "M" + where.resolved;
    } else {
      continue;
    }
    const auto [at, fresh] = seen.emplace(std::move(key), i);
    if (!fresh) return std::make_pair(at->second, i);
  }
  return std::nullopt;
}

void OutputGuard::RefuseSharedFiles(
    const std::vector<NamedOutput>& outputs) const {
  std::vector<std::string> paths;
  paths.reserve(outputs.size());
  for (const NamedOutput& output : outputs) paths.push_back(output.path);
  if (const auto shared = FindSharedFile(paths)) {
    const auto named = [](const NamedOutput& output) {
      return output.what +
             (output.path == kStandardStream ? "" : " " + Quoted(output.path));
    };
    throw UsageError(
        named(outputs[shared->first]) + " and " +
        named(outputs[shared->second]) +
        " lead to one file, and the second would replace the first: "
        "give each output a file of its own");
  }
}

void OutputGuard::PrepareFolder(const std::string& path) {
  if (path == kStandardStream) return;
  // Descriptor paths are links, or spelled like /dev/fd/N (which need not
  // exist): only those can reach a descriptor, which is written in place.
  struct stat info {};
  const bool exists = lstat(path.c_str(), &info) == 0;
  const bool link = exists && S_ISLNK(info.st_mode);
  if ((link || !exists) && OwnDescriptorOf(path) >= 0) return;
  // The folder that `path` names: once per folder, however many files go
  // there, without looking further at the path.
  const std::string folder = fs::path(path).parent_path().string();
  SweepFolder(folder.empty() ? "." : folder);
  // A link's temporary file goes beside the file it leads to.
  if (link) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(fs::absolute(path), ec);
    if (!ec) SweepFolder(target.parent_path().string());
  }
}

void OutputGuard::SweepFolder(const std::string& folder) {
  {
    const std::lock_guard<std::mutex> lock(swept_mutex_);
    if (!swept_.insert(folder).second) return;
  }
  SweepDeadTemporaries(folder);
}

bool OutputGuard::IsStandardError(const std::string& path) {
  if (path == kStandardStream) return false;
  const int own = OwnDescriptorOf(path);
  if (own == STDERR_FILENO) return true;
  struct stat out {};
  struct stat err {};
  if (stat(path.c_str(), &out) != 0 || fstat(STDERR_FILENO, &err) != 0) {
    return false;
  }
  // A regular file not reached through a descriptor is replaced, so the
  // messages go to the old file.
  const bool in_place = own >= 0 || !S_ISREG(out.st_mode);
  return in_place && IdentityOf(out) == IdentityOf(err);
}

bool OutputGuard::ReachesClosedStream(const std::string& path,
                                      std::string* why) {
  const int own =
      path == kStandardStream ? STDOUT_FILENO : OwnDescriptorOf(path);
  if (!StandardStreamWasClosed(own)) return false;
  *why = std::string(own == STDIN_FILENO    ? "standard input"
                     : own == STDOUT_FILENO ? "standard output"
                                            : "standard error") +
         " is closed; nothing was written";
  return true;
}

bool OutputGuard::Open(const std::string& path, ReplaceFile* file,
                       std::string* why) {
  if (IsInput(path)) {
    *why = "it is one of the inputs; nothing was written";
    return false;
  }
  if (ReachesClosedStream(path, why)) return false;
  PrepareFolder(path);
  if (file->Open(path)) return true;
  *why = DescribeIoError(file->error());
  return false;
}

bool OutputGuard::WriteWhole(const std::string& path, std::string_view bytes,
                             std::string* why) {
  ReplaceFile file;
  if (!Open(path, &file, why)) return false;
  if (file.Write(bytes) && file.Commit()) return true;
  *why = DescribeIoError(file.error());
  if (!file.direct()) *why += "; it was left as it was";
  return false;
}

std::string DescribeIoError(const IoError& error) {
  const std::string reason =
      error.code != 0 ? std::strerror(error.code) : "unknown error";
  switch (error.step) {
    case IoStep::kNone:
      break;
    case IoStep::kOpen:
      return "cannot open it: " + reason;
    case IoStep::kCreate:
      return "cannot create a temporary file beside it: " + reason;
    case IoStep::kWrite:
      return "a write failed: " + reason;
    case IoStep::kSync:
      return "cannot force it to the disk: " + reason;
    case IoStep::kClose:
      return "the close failed: " + reason;
    case IoStep::kRename:
      return "cannot move it into place: " + reason;
  }
  return "it failed: " + reason;
}

}  // namespace tolvan::cli
