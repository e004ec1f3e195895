// The standard streams as paths: '-' as an input means standard input,
// which the tool copies once into an anonymous file that the loader opens
// by a path of its own, and as an output standard output. (Which file
// stands behind either, so that no output lands on an input, is the output
// guard's: OutputGuard::AddInput("-"), IsInput("-").)
#ifndef TOLVAN_TOOLS_STANDARD_STREAMS_H_
#define TOLVAN_TOOLS_STANDARD_STREAMS_H_

#include <string>
#include <string_view>

namespace tolvan::cli {

// The path that names a standard stream: standard input as IN, standard
// output as OUT.
inline constexpr char kStandardStream[] = "-";
inline bool IsStandardStream(std::string_view path) {
  return path == kStandardStream;
}

// Finds which of standard input, output and error are closed and occupies
// each closed one with /dev/null, so that no file the tool opens later can
// become a standard stream (a log written as the summary goes to standard
// output, an input read as standard input). Call once, first thing in
// main(), before any thread starts. The /dev/null there is no input of any
// run (OutputGuard skips character devices) and no output: a write to a
// standard output that was closed fails (WriteStandardOutput), and reading
// a closed standard input says so (StandardInput::Read).
void OccupyClosedStandardStreams();

// True when descriptor `fd` (0, 1 or 2) was closed when the tool started.
bool StandardStreamWasClosed(int fd);

// What messages call an input or output path: "standard input" (or
// "standard output") for '-', else the path, escaped.
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

// A file of the process's own with no name in any folder (in memory where
// the system offers one), gone when it is closed; it opens by the path
// "/dev/fd/N". Not copyable.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // Creates the file; with `for_children`, a child process gets its
  // descriptor too and opens it by the same path. False, with the system's
  // reason in `why`, when it cannot be made.
  bool Create(bool for_children, std::string* why);
  // Appends `bytes`. False, with the system's reason in `why`, when that
  // fails.
  bool Append(std::string_view bytes, std::string* why);

  // Closes it, which removes it.
  void Close();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // "/dev/fd/N"; empty before Create.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Standard input, read to its end once and kept in a ScratchFile.
class StandardInput {
 public:
  // Reads standard input to its end. False, with the system's reason in
  // `why`, when it cannot be read or kept; a second call does nothing.
  bool Read(std::string* why);

  // The path by which the copy opens ("/dev/fd/N"); empty before Read.
  const std::string& path() const { return file_.path(); }

  // The path the loader opens for the input `input`: `input` itself, or
  // for '-' this copy, read on first use. False, with the reason in `why`,
  // when standard input cannot be read.
  bool PathFor(const std::string& input, std::string* path, std::string* why);

 private:
  ScratchFile file_;
  bool done_ = false;  // Read to its end.
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_STANDARD_STREAMS_H_
