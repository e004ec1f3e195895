// The standard streams as files: '-' as an input path means standard input,
// which the tool copies once into an anonymous file that the loader opens
// by a path of its own; and which file, if any, stands behind standard
// input or standard output, so that no output lands on an input however
// the two are named.
#ifndef TOLVAN_TOOLS_STANDARD_STREAMS_H_
#define TOLVAN_TOOLS_STANDARD_STREAMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvan::cli {

// The path that names a standard stream: standard input as IN, standard
// output as OUT.
inline constexpr char kStandardStream[] = "-";
inline bool IsStandardStream(std::string_view path) {
  return path == kStandardStream;
}

// What messages call an input or output path: "standard input" (or
// "standard output") for '-', else the path, escaped.
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

// A file as the system knows it, whatever its names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file at `path`, links followed; nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The file behind standard input (descriptor 0) or standard output (1),
// when it is a regular file or a named pipe; nullopt for a terminal, a
// device, a socket or a closed descriptor, which no path can write over.
std::optional<FileIdentity> StandardInputIdentity();
std::optional<FileIdentity> StandardOutputIdentity();

// True when writing to `output` would write over `input`: the same file
// (another spelling, a symbolic or hard link), or, for an `input` of '-',
// the file behind standard input, and for an `output` of '-', standard
// output redirected to `input`. Every subcommand asks this before it writes.
bool OutputIsInput(const std::string& input, const std::string& output);

// Standard input, read to its end once and kept in an anonymous file (in
// memory where the system offers one). Not copyable.
class StandardInput {
 public:
  StandardInput() = default;
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;
  ~StandardInput();

  // Reads standard input to its end. False, with the system's reason in
  // `why`, when it cannot be read or kept; a second call does nothing.
  bool Read(std::string* why);

  // The path by which the copy opens ("/dev/fd/N"); empty before Read.
  const std::string& path() const { return path_; }

  // The path the loader opens for the input `input`: `input` itself, or
  // for '-' this copy, read on first use. False, with the reason in `why`,
  // when standard input cannot be read.
  bool PathFor(const std::string& input, std::string* path, std::string* why);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_STANDARD_STREAMS_H_
