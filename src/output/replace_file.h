// Writing an output file so that its path holds either its old content or
// the whole new file, never a part. The only platform-specific code of the
// output subsystem lives behind this interface: replace_file_posix.cc and
// replace_file_windows.cc, one of which the build picks; replace_file.cc
// holds what both share.
#ifndef TOLVAN_OUTPUT_REPLACE_FILE_H_
#define TOLVAN_OUTPUT_REPLACE_FILE_H_

#include <cstdio>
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
  // The temporary file: set only by AdoptTemporary, cleared only by Commit
  // and Discard; empty when no temporary file exists.
  std::string temporary_;
  bool direct_ = false;
  IoError error_;
};

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_REPLACE_FILE_H_
