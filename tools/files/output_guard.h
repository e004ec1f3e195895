// The one guard of every file that a subcommand writes: the converted file,
// the picture and its PNG, the batch log and its .partial file, batch's
// folder marker, and the files of any subcommand to come. Three rules hold
// for each of them:
//
//  - No output lands on an input. Every input of the run is known by its
//    device and inode (links followed; "-" for the file behind standard
//    input), and an output path that leads to one of them (through links,
//    hard links, "..", a descriptor path such as /dev/stdout, or "-" for
//    standard output) is refused before anything is written.
//  - No two outputs of a run are one file: each output is compared with
//    every other (RefuseSharedFiles), so that the second cannot replace the
//    first while both are said written.
//  - An output holds its old content or the whole new file, never a part:
//    it is written through ReplaceFile (a temporary file beside it, moved
//    over it once written and synced; devices, pipes and descriptor paths
//    in place), and the folder it goes to is first swept of the temporary
//    files that dead processes of this tool left there (once per folder per
//    guard; see SweepDeadTemporaries).
//
// A subcommand makes one guard for its invocation, adds every input with
// AddInput before it writes anything, calls RefuseInput for every output it
// will write and RefuseSharedFiles for them all (a usage error, exit 2,
// before the first byte of the run), and
// then writes each output with Open or WriteWhole, or, for a converted
// file, calls PrepareFolder and hands the path to RunConversion, whose
// FileSink is a ReplaceFile. All members are safe to call from several
// threads once the inputs are added. POSIX only, like the tool.
//
// Example (a subcommand that writes one file):
//
//   OutputGuard guard;
//   guard.AddInput(input_);
//   guard.RefuseInput(output_, "OUT");
//   std::string why;
//   if (!guard.WriteWhole(output_, bytes, &why)) {
//     std::cerr << "tolvan export: cannot write " << output_ << ": " << why;
//     return kExitOutputNotWritten;
//   }
#ifndef TOLVAN_TOOLS_OUTPUT_GUARD_H_
#define TOLVAN_TOOLS_OUTPUT_GUARD_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/replace_file.h"

namespace tolvan::cli {

class OutputGuard {
 public:
  OutputGuard() = default;
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;

  // Takes the file at `path` (links followed) as an input of the run; "-"
  // takes the file behind standard input. A path that names nothing adds
  // nothing (there is nothing there to protect), nor does a character
  // device (/dev/null as an input keeps /dev/null usable as an output).
  void AddInput(const std::string& path);
  // Takes the file of that device and inode as an input (a regular file
  // that the caller looked at already, such as ListFiles's).
  void AddInput(std::uint64_t device, std::uint64_t inode);

  // True when writing `path` would write one of the inputs: the file that
  // `path` leads to (links followed; for /dev/stdout and the like the file
  // behind the descriptor) is one, or `path` is "-" and standard output is.
  bool IsInput(const std::string& path) const;
  // The same for a file known by its device and inode.
  bool IsInput(std::uint64_t device, std::uint64_t inode) const;

  // Throws UsageError "WHAT 'PATH' is one of the inputs; ..." when
  // IsInput(path). `what` names the output on the command line ("OUT",
  // "the log file"). For "-" the message names `what` alone: every
  // subcommand that writes to standard output calls
  // RefuseInput("-", "standard output") once its inputs are added, so that
  // `tolvan inspect FILE >> FILE` appends nothing to FILE.
  void RefuseInput(const std::string& path, const std::string& what) const;

  // One output of a run: its path ("-" for standard output) and what
  // messages call it ("OUT", "the RUL beside OUT", "the log file").
  struct NamedOutput {
    std::string path;
    std::string what;
  };

  // The first two of `paths` that lead to one file, as their indexes (the
  // lower first): the same device and inode (through symbolic links, hard
  // links, "..", a descriptor path, or "-" for the file behind standard
  // output), or, for paths where no file exists yet, the same place once
  // every link (one that leads nowhere yet included) and ".." is followed.
  // Character devices (/dev/null, a terminal) are shared by any number of
  // outputs. Nullopt when every path has a file of its own. Looks at each
  // path once, so it serves a run of any number of outputs.
  static std::optional<std::pair<std::size_t, std::size_t>> FindSharedFile(
      const std::vector<std::string>& paths);

  // Refuses, before anything is written, outputs of one run that lead to
  // one file (FindSharedFile: the second would replace the first, while
  // both were said written) with UsageError "WHAT 'PATH' and WHAT 'PATH'
  // lead to one file, ...". (Whether an output is an input is
  // RefuseInput's: an output that replaces its input by design, such as
  // convert's --in-place, is no shared file.)
  void RefuseSharedFiles(const std::vector<NamedOutput>& outputs) const;

  // Sweeps the folder that the temporary file of `path` would go to (the
  // folder of `path`, and for a link also that of the file it leads to),
  // once per folder for this guard. Needed only before a write that does not
  // go through Open or WriteWhole (RunConversion's).
  void PrepareFolder(const std::string& path);

  // Sweeps `folder` (as the folder of an output path spells it) unless this
  // guard swept it already: for a writer that finds its outputs by their
  // folder (batch's DestinationFolders) rather than through PrepareFolder.
  void SweepFolder(const std::string& folder);

  // True when `path` is written in place into the file behind standard
  // error (/dev/stderr, or a descriptor, device or pipe that is the same
  // file): the subcommand's messages would then land among its bytes, so it
  // says nothing but errors, and its exit code tells the rest.
  static bool IsStandardError(const std::string& path);

  // True, with `why` saying so, when `path` reaches a standard stream that
  // was closed when the tool started (/dev/stdout with standard output
  // closed): /dev/null stands there, and the bytes would be lost.
  static bool ReachesClosedStream(const std::string& path, std::string* why);

  // Opens `file` for `path`: IsInput and ReachesClosedStream are checked
  // again (false, `why` saying so) and the folder swept; then
  // ReplaceFile::Open.
  // False with the system's reason in `why` when that fails.
  bool Open(const std::string& path, ReplaceFile* file, std::string* why);

  // Writes `bytes` to `path` whole (Open, then Write and Commit): true when
  // `path` now holds them; false, with the reason in `why`, when it was left
  // as it was.
  bool WriteWhole(const std::string& path, std::string_view bytes,
                  std::string* why);

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;  // Device, inode.

  std::set<Identity> inputs_;
  std::mutex swept_mutex_;
  std::set<std::string> swept_;  // Folders as spelled.
};

// What failed of ReplaceFile's steps, in plain words with the system's
// reason, for example "cannot create a temporary file beside it:
// Permission denied".
std::string DescribeIoError(const IoError& error);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_OUTPUT_GUARD_H_
