// The outputs of `tolvan batch`, made durable together instead of one by
// one (POSIX only): each is written to a temporary file in its open output
// folder and staged (no flush to the disk), and a group of them is then
// forced to the disk at once, moved into place and its folders synced.
// Until its group is committed, an output is as it was. A single output
// replaced on its own is output/replace_file.h's ReplaceFile.
#ifndef TOLVAN_TOOLS_BATCH_STAGED_FILE_H_
#define TOLVAN_TOOLS_BATCH_STAGED_FILE_H_

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/result.h"
#include "output/temporary_file.h"

namespace tolvan::cli {

class OutputFolder;
struct OutputEntry;

// One output of a batch, from its temporary file to its name.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Gives the file up unless it was placed (see Discard).
  ~StagedFile();

  // Prepares the output `name` (a file name, no folder) in `folder`, which
  // must outlive this file's commit. `existing` is what the caller found at
  // the name (OutputFolder::Look): nothing, or a regular file, whose owner
  // and permission bits the new file takes (any other kind is refused with
  // EINVAL: such outputs go through ReplaceFile). The temporary file is
  // created in the folder without a name where the file system allows
  // (Linux's O_TMPFILE): nothing of it can outlive the process, whatever
  // ends it. Elsewhere it gets a name of the usual form and the installed
  // TemporaryFileObserver is told of it, as of ReplaceFile's. False, with
  // nothing created, when the file may not be written or the temporary
  // cannot be created.
  [[nodiscard]] bool Open(const OutputFolder& folder, const std::string& name,
                          const OutputEntry& existing);

  // Writes `bytes` to the file itself, with no buffer of its own (the caller
  // writes in large blocks). A failed write discards the file.
  [[nodiscard]] bool Write(std::string_view bytes);

  // Ends the writing and starts the bytes on their way to the disk without
  // waiting; neither waits for the disk nor moves the file (CommitStaged
  // does both).
  [[nodiscard]] bool Stage();

  // True between a successful Stage and the end of PlaceSynced.
  bool staged() const { return staged_; }

  // Closes the file and removes its temporary file, leaving the name as it
  // was. Nothing to do once the file is placed.
  void Discard();

  // The temporary file's path while it has one, else empty (also while it
  // has no name: see Open).
  const std::string& temporary_path() const { return temporary_.path(); }

  // Makes files durable together: every file of `staged` that is staged (its
  // bytes and its inode), and the names that PlaceSynced gave the files of
  // `named` (their folders' entries), with `also_sync` (folders that got a
  // new folder). One syncfs per file system does all of it (and a wait on
  // each staged file's range tells its own write-back errors); for one or
  // two files on a file system, or where there is no syncfs, each staged
  // file and each folder is flushed on its own. A staged file whose flush
  // fails is discarded (its name keeps what it held); a named file whose
  // name could not be flushed keeps error() at step kSync. Never throws.
  static void SyncStaged(
      std::span<StagedFile* const> staged,
      std::span<StagedFile* const> named = {},
      std::span<const OutputFolder* const> also_sync = {}) noexcept;

  // Moves each file that SyncStaged made durable to its name (an existing
  // file there is replaced in one rename); a file that cannot be moved is
  // discarded with its error(). The names are durable once a SyncStaged
  // with the files as `named` returned. Never throws.
  static void PlaceSynced(std::span<StagedFile* const> files) noexcept;

  // All three steps for one group: SyncStaged(files), PlaceSynced(files),
  // SyncStaged({}, files, also_sync).
  static void CommitStaged(
      std::span<StagedFile* const> files,
      std::span<const OutputFolder* const> also_sync = {}) noexcept;

  // True when PlaceSynced moved this file to its name.
  bool placed() const { return placed_; }

  // The step that failed last, with the operating system's error; step
  // kNone while nothing failed.
  const IoError& error() const { return error_; }

 private:
  // Records `error` and returns false.
  bool Fail(const IoError& error);
  // Moves the staged file to its name in its folder.
  bool Place();

  const OutputFolder* folder_ = nullptr;  // Set by Open.
  std::string name_;                      // The output's name in folder_.
  // The temporary file's descriptor, from Open until it is placed.
  int fd_ = -1;
  // The temporary file's name, while it has one.
  TemporaryFileName temporary_;
  bool unnamed_ = false;   // The temporary file has no name (O_TMPFILE).
  bool replaces_ = false;  // A file was at name_ when it was opened.
  bool staged_ = false;
  bool synced_ = false;  // SyncStaged made it durable; not yet placed.
  bool placed_ = false;
  IoError error_;
};

// What an output's name in its folder holds now.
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

// A folder that outputs go into, opened once for all of them. Safe to use
// from several threads once opened.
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
  friend class StagedFile;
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

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_STAGED_FILE_H_
