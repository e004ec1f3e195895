// Writing an output file so that its path holds either its old content or
// the whole new file, never a part: one output, replaced on its own. The
// only platform-specific code of the output subsystem lives behind this
// interface: replace_file_posix.cc and replace_file_windows.cc, one of which
// the build picks; replace_file.cc holds what both share. The temporary
// files' names and their observer are temporary_file.h's; the batch
// command's staged outputs, committed as a group, are tools/batch's.
#ifndef TOLVAN_OUTPUT_REPLACE_FILE_H_
#define TOLVAN_OUTPUT_REPLACE_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "model/result.h"
#include "output/temporary_file.h"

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
  const std::string& temporary_path() const { return temporary_.path(); }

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
  std::FILE* stream_ = nullptr;
  std::string target_;  // The file replaced (links followed).
  // The temporary file: named only by Open, given up only by Commit and
  // Discard; empty when no temporary file exists.
  TemporaryFileName temporary_;
  bool direct_ = false;
  IoError error_;
};

// The descriptor of this process that `path` reaches, or -1. A path reaches
// descriptor N when it is spelled /dev/fd/N, /proc/self/fd/N,
// /proc/thread-self/fd/N or /proc/PID/fd/N with this process's PID (0, 1 and
// 2 also as /dev/stdin, /dev/stdout and /dev/stderr), directly or through
// symbolic links to one of these: on Linux, any link whose folder is this
// process's descriptor folder in /proc. Whether N is open is not checked.
// Always -1 on Windows, which has no such paths.
int OwnDescriptorOf(const std::string& path);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_REPLACE_FILE_H_
