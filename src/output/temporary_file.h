// The temporary files that outputs are written to before they take their
// paths: their names, and the observer that a program may install to learn
// of each of them. ReplaceFile (output/replace_file.h) and the batch
// command's staged files make their temporary files through this unit.
#ifndef TOLVAN_OUTPUT_TEMPORARY_FILE_H_
#define TOLVAN_OUTPUT_TEMPORARY_FILE_H_

#include <cerrno>
#include <string>
#include <string_view>

namespace tolvan {

// Temporary files are named ".tolvan-HOST-PID-N.tmp": HOST is this host's
// id (TemporaryHostId), PID the creating process's id and N a count within
// the process, so that a program can tell the temporary files that a
// process of this host left behind when it died (see ParseTemporaryName).
//
// This host's id: 16 lower-case hexadecimal digits, a hash of the host name
// and, on Linux, of the process id namespace, so that two hosts (or two
// containers) that share a folder tell their process ids apart.
const std::string& TemporaryHostId();

// Reads a file name (no folder) of a temporary file: true, with its host id
// and process id, when `file_name` is one.
bool ParseTemporaryName(std::string_view file_name, std::string* host,
                        unsigned long* pid);

// Learns of every temporary file made through this unit, so that a program
// can remove them when a signal ends it (the command-line tool does; the
// plug-in installs none). Each call comes on the thread that creates or
// removes the file, and must not throw.
class TemporaryFileObserver {
 public:
  TemporaryFileObserver() = default;
  TemporaryFileObserver(const TemporaryFileObserver&) = delete;
  TemporaryFileObserver& operator=(const TemporaryFileObserver&) = delete;
  virtual ~TemporaryFileObserver() = default;

  // The temporary file `path` is about to be created. Returns a token for
  // the two calls below (-1 when the observer keeps no record of it).
  virtual int Creating(const char* path) noexcept = 0;
  // The creation that Creating announced is over: `created` says whether
  // the file exists now (when it does not, the token is done with). Called
  // right after the create, also for token -1.
  virtual void Created(int token, bool created) noexcept = 0;
  // The file of `token` no longer exists under its name: it was moved over
  // its output or removed. Not called for token -1.
  virtual void Gone(int token) noexcept = 0;
};

// Installs `observer` (not owned) for every temporary file made from now on,
// or, with null, removes the one installed. Install it before any output is
// opened, and keep it alive until no temporary file it was told of exists.
void InstallTemporaryFileObserver(TemporaryFileObserver* observer);

// One temporary file's name, from just before the file is created until it
// no longer exists under it, with the installed observer told of each step.
class TemporaryFileName {
 public:
  TemporaryFileName() = default;
  TemporaryFileName(const TemporaryFileName&) = delete;
  TemporaryFileName& operator=(const TemporaryFileName&) = delete;

  // Picks a fresh name in `folder` (its path with a trailing separator, ""
  // for the current folder), short enough for any file system whatever the
  // length of the output's own name, unique within the process, and tells
  // the observer that it is about to be created. Must be followed by
  // Created.
  const std::string& Announce(const std::string& folder);
  // Ends the creation that Announce began: `created` says whether the file
  // now exists; when it does not, the name is given up.
  void Created(bool created);
  // The file no longer exists under the name (moved or removed): the name
  // is given up. Nothing to do when there is none.
  void Gone();

  // The file's path while it exists, else empty.
  const std::string& path() const { return path_; }
  bool empty() const { return path_.empty(); }

 private:
  std::string path_;
  int token_ = -1;  // From TemporaryFileObserver::Creating.
};

// How many fresh names are tried when a temporary name is taken (a leftover
// of a process that died, or a run of another thread).
inline constexpr int kTemporaryAttempts = 100;

// Makes a temporary file under a fresh name in `folder` by `make(path)`,
// which returns false with errno set when it fails (EEXIST: the name is
// taken, and another is tried). True with the name in `*name`; false with
// errno set when `make` failed otherwise or every name tried was taken.
// POSIX (errno).
template <typename Make>
bool MakeTemporary(const std::string& folder, const Make& make,
                   TemporaryFileName* name) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const bool made = make(name->Announce(folder));
    const int error = errno;
    name->Created(made);
    if (made) return true;
    errno = error;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

#if !defined(_WIN32)
// Gives the temporary file of descriptor `fd`, which is to replace a file,
// that file's owner (where the process may) and its permission bits `mode`
// exactly, whatever the umask. POSIX only.
void TakeOwnerAndMode(int fd, unsigned long owner, unsigned long group,
                      unsigned mode);
#endif

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_TEMPORARY_FILE_H_
