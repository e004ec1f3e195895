// Writing an output file so that its path holds either its old content or
// the whole new file, never a part. The only platform-specific code of the
// output subsystem lives behind this interface: replace_file_posix.cc and
// replace_file_windows.cc, one of which the build picks; replace_file.cc
// holds what both share.
#ifndef TOLVAN_OUTPUT_REPLACE_FILE_H_
#define TOLVAN_OUTPUT_REPLACE_FILE_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "model/result.h"

namespace tolvan {

// One output being written. A regular file, or a path where no file exists
// yet, is written through a new temporary file in the same folder, which
// Commit moves over the path; the temporary file gets the existing file's
// permission bits, or 0666 less the umask for a new file. A symbolic link is
// followed to the file it names, and that file is replaced. An existing file
// of another kind (a character device, a named pipe) is opened and written
// directly, since it cannot be replaced.
//
// A path that reaches one of the process's own open descriptors (see
// OwnDescriptorOf) is written in place through that descriptor, from where
// its offset stands (appending when it was opened to append), and never
// replaced: the descriptor may stand for a pipe, a terminal or a file that
// the caller's shell opened to append to.
//
// Destroying a ReplaceFile that was not committed closes its stream and
// removes the temporary file, so every failure path, an exception included,
// leaves the path as it was.
//
// Batch mode (OpenStaged, Stage, CommitStaged; POSIX only, for `tolvan
// batch`) makes many outputs durable together instead of one by one: each is
// written to a temporary file and staged (no flush to the disk), and a group
// of them is then forced to the disk at once, moved into place and its
// folders synced. Until its group is committed, an output is as it was.
class OutputFolder;
struct OutputEntry;

class ReplaceFile {
 public:
  ReplaceFile() = default;
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;
  ~ReplaceFile();

  // Prepares the output for `path`. Returns false, having created and
  // changed nothing, when a plain open for writing would refuse the path (a
  // missing folder, a folder, an existing file without write permission), or
  // when the temporary file cannot be created.
  [[nodiscard]] bool Open(const std::string& path);

  // True when the output is written directly rather than through a
  // temporary file. Whatever is written then reaches the path at once, so the
  // caller should hold the whole text before the first write.
  bool direct() const { return direct_; }

  // The stream to write to, in binary mode (the caller writes its own line
  // ends). Null unless Open succeeded and Commit has not run.
  std::FILE* stream() const { return stream_; }

  // The temporary file's path while one exists (after Open, until Commit or
  // Discard), else empty. Another program may write it (for example through
  // a descriptor of it as its standard output) before Commit, which then
  // syncs and moves what it holds.
  const std::string& temporary_path() const { return temporary_; }

  // Writes `bytes` to the stream. Returns false when the write fails.
  [[nodiscard]] bool Write(std::string_view bytes);

  // Flushes the stream, checks it for errors, forces the data to the disk,
  // closes the stream and, for a temporary file, moves it over the path.
  // Returns false when any step fails; the temporary file is then removed
  // and the path keeps its old content (a direct output keeps whatever was
  // written to it).
  [[nodiscard]] bool Commit();

  // Gives the output up: closes the stream and removes the temporary file,
  // leaving the path as it was. Nothing to do after Commit.
  void Discard();

  // Batch mode. Prepares the output `name` (a file name, no folder) in
  // `folder`, which must outlive this file's commit. `existing` is what the
  // caller found at the name (OutputFolder::Look): nothing, or a regular
  // file, whose owner and permission bits the new file takes (any other
  // kind is refused with EINVAL: such outputs go through Open). The
  // temporary file is created in the folder without a name where the file
  // system allows (Linux's O_TMPFILE): nothing of it can outlive the
  // process, whatever ends it. Elsewhere it gets a name of the usual form
  // and goes through the hooks, like Open's. False, with nothing created,
  // when the file may not be written or the temporary cannot be created.
  [[nodiscard]] bool OpenStaged(const OutputFolder& folder,
                                const std::string& name,
                                const OutputEntry& existing);

  // Batch mode: ends the writing and starts the bytes on their way to the
  // disk without waiting; neither waits for the disk nor moves the file
  // (CommitStaged does both). In batch mode stream() is null: Write writes
  // to the file itself, with no buffer of its own, and a failed Write
  // discards the file.
  [[nodiscard]] bool Stage();

  // True between a successful Stage and the end of PlaceSynced.
  bool staged() const { return staged_; }

  // Batch mode: makes files durable together: every file of `staged` that
  // is staged (its bytes and its inode), and the names that PlaceSynced gave
  // the files of `named` (their folders' entries), with `also_sync`
  // (folders that got a new folder). One syncfs per file system does all of
  // it (and a wait on each staged file's range tells its own write-back
  // errors); for one or two files on a file system, or where there is no
  // syncfs, each staged file and each folder is flushed on its own. A
  // staged file whose flush fails is discarded (its name keeps what it
  // held); a named file whose name could not be flushed keeps error() at
  // step kSync. Never throws.
  static void SyncStaged(
      std::span<ReplaceFile* const> staged,
      std::span<ReplaceFile* const> named = {},
      std::span<const OutputFolder* const> also_sync = {}) noexcept;

  // Batch mode: moves each file that SyncStaged made durable to its name (an
  // existing file there is replaced in one rename); a file that cannot be
  // moved is discarded with its error(). The names are durable once a
  // SyncStaged with the files as `named` returned. Never throws.
  static void PlaceSynced(std::span<ReplaceFile* const> files) noexcept;

  // Batch mode, all three steps for one group: SyncStaged(files),
  // PlaceSynced(files), SyncStaged({}, files, also_sync).
  static void CommitStaged(
      std::span<ReplaceFile* const> files,
      std::span<const OutputFolder* const> also_sync = {}) noexcept;

  // True when PlaceSynced moved this file to its name.
  bool placed() const { return placed_; }

  // The step that failed last in Open, Write or Commit, with the operating
  // system's error; step kNone while nothing failed.
  const IoError& error() const { return error_; }

 private:
  // Takes `stream`, opened on the existing non-regular file `target`, for
  // writing in place; fails when `stream` is null.
  bool AdoptInPlace(std::FILE* stream, std::string target);
  // Takes the stream of the temporary file just created (its name already in
  // temporary_) for writing `target`; removes the file when `stream` is null.
  bool AdoptTemporary(std::FILE* stream, std::string target);
  // Records `error` and returns false.
  bool Fail(const IoError& error);
  // The temporary file no longer exists under its name (moved or removed).
  void ForgetTemporary();
  // Batch mode: Write, straight to the temporary file's descriptor (the
  // caller writes in large blocks); a failed write discards the file.
  bool WriteStaged(std::string_view bytes);
  // Batch mode: moves the staged file to its name in its folder.
  bool Place();

  std::FILE* stream_ = nullptr;
  std::string target_;  // The file replaced (links followed).
  // The temporary file: set only by AdoptTemporary, cleared only by Commit
  // and Discard; empty when no temporary file exists.
  std::string temporary_;
  int temporary_token_ = -1;  // From TemporaryFileHooks::creating.
  bool direct_ = false;
  IoError error_;

  // Batch mode.
  const OutputFolder* folder_ = nullptr;  // Set by OpenStaged.
  std::string name_;                      // The output's name in folder_.
  // The temporary file's descriptor, from OpenStaged until it is placed.
  int fd_ = -1;
  bool unnamed_ = false;   // The temporary file has no name (O_TMPFILE).
  bool replaces_ = false;  // A file was at name_ when it was opened.
  bool staged_ = false;
  bool synced_ = false;  // SyncStaged made it durable; not yet placed.
  bool placed_ = false;
};

// Batch mode: what an output's name in its folder holds now.
struct OutputEntry {
  enum class Kind {
    kAbsent,   // No file of that name.
    kRegular,  // A regular file (not a link).
    kOther,    // A link, a folder, a device, a pipe, or it cannot be told.
  };
  Kind kind = Kind::kOther;
  std::uint64_t device = 0;  // Of a regular file: its identity,
  std::uint64_t inode = 0;
  unsigned mode = 0;        // its permission bits
  unsigned long owner = 0;  // and its owner.
  unsigned long group = 0;
  int error = 0;  // For kOther when the name cannot be looked at: errno.
};

// Batch mode: a folder that outputs go into, opened once for all of them
// (POSIX only). Safe to use from several threads once opened.
class OutputFolder {
 public:
  OutputFolder() = default;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Opens the existing folder `path` (links followed). False with errno's
  // reason in `error` when it is no folder or cannot be opened.
  [[nodiscard]] bool Open(const std::string& path, IoError* error);

  // Opens the folder `name` (no separator) in `parent`, first creating it
  // when it does not exist; `created` (may be null) says whether it was
  // made. False with the reason in `error`.
  [[nodiscard]] bool OpenChild(const OutputFolder& parent,
                               const std::string& name, bool* created,
                               IoError* error);

  // What `name` in this folder is now, without following a link.
  OutputEntry Look(const std::string& name) const;

  // Forces the folder's entries to the disk. False with the reason.
  [[nodiscard]] bool Sync(IoError* error) const;

  // The folder as opened, with a trailing separator ("" for ".").
  const std::string& path() const { return path_; }

 private:
  friend class ReplaceFile;
  // Takes the folder's descriptor `fd` (closed when false; false also for
  // -1, with errno's reason) as the folder `path`.
  bool Adopt(int fd, std::string path, IoError* error);

  int fd_ = -1;
  std::uint64_t device_ = 0;
  std::string path_;
  // Set once the file system refused a temporary file without a name: the
  // folder's temporary files get names from then on.
  mutable std::atomic<bool> named_only_{false};
};

// The descriptor of this process that `path` reaches, or -1. A path reaches
// descriptor N when it is spelled /dev/fd/N, /proc/self/fd/N,
// /proc/thread-self/fd/N or /proc/PID/fd/N with this process's PID (0, 1 and
// 2 also as /dev/stdin, /dev/stdout and /dev/stderr), directly or through
// symbolic links to one of these: on Linux, any link whose folder is this
// process's descriptor folder in /proc. Whether N is open is not checked.
// Always -1 on Windows, which has no such paths.
int OwnDescriptorOf(const std::string& path);

// Temporary files are named ".tolvan-HOST-PID-N.tmp": HOST is this host's
// id (TemporaryHostId), PID the creating process's id and N a count within
// the process, so that a program can tell the temporary files that a
// process of this host left behind when it died (see ParseTemporaryName).
//
// This host's id: 16 lower-case hexadecimal digits, a hash of the host name
// and, on Linux, of the process id namespace, so that two hosts (or two
// containers) that share a folder tell their process ids apart.
const std::string& TemporaryHostId();

// Reads a file name (no folder) made by ReplaceFile for a temporary file:
// true, with its host id and process id, when `file_name` is one.
bool ParseTemporaryName(std::string_view file_name, std::string* host,
                        unsigned long* pid);

// Lets a program learn of every temporary file ReplaceFile creates, so that
// it can remove them when a signal ends it (the command-line tool does; the
// plug-in sets no hooks). Each hook runs on the thread that creates or
// removes the file; all three must be set, or none.
struct TemporaryFileHooks {
  // The temporary file `path` is about to be created. Returns a token for
  // the two calls below (-1 when the program keeps no record of it).
  int (*creating)(const char* path) = nullptr;
  // The creation that `creating` announced is over: `created` says whether
  // the file exists now (when it does not, the token is done with). Called
  // right after the create, also for token -1.
  void (*created)(int token, bool created) = nullptr;
  // The file of `token` no longer exists under its name: it was moved over
  // its output or removed. Not called for token -1.
  void (*gone)(int token) = nullptr;
};

// Sets the hooks for every ReplaceFile of the process, or clears them with
// a default TemporaryFileHooks. Call it before any ReplaceFile is opened.
void SetTemporaryFileHooks(const TemporaryFileHooks& hooks);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_REPLACE_FILE_H_
