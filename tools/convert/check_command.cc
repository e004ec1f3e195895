// tolvan check FILE...: a dry run over each file, writing nothing.
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "convert/piece_facts.h"
#include "files/output_guard.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "files/survey.h"
#include "model/result.h"
#include "plugin/run.h"

namespace tolvan::cli {
namespace {

// The line forms and exit codes told here are those that Run() and Check() produce, so a change
// there needs one here.
constexpr char kFooter[] =
    "Each file gets one line on standard output: 'FILE: fine as it is', "
    "'FILE: needs conversion', 'FILE: not fine: WHY' (with --strict, a piece "
    "without lines or without sizes), or 'FILE: bad: WHY [MESSAGES]' when it "
    "cannot be opened or read, would be refused, or could not be written. "
    "FILE '-' is standard input. Nothing is written to disk. Warnings (a "
    "piece without lines or sizes, lines after the last record that are "
    "never read) go to standard error.\n"
    "\n"
    "Exit codes:\n"
    "  0  every file is fine as it is\n"
    "  1  some file needs conversion (or, with --strict, is not fine), and "
    "none is bad\n"
    "  2  bad command line\n"
    "  3-7  some file is bad: the code 'tolvan convert' gives for the first "
    "bad file (3 cannot be opened, 4 cannot be written, 5 unreadable, 6 out "
    "of sequence or INTER mark, 7 failed inside the library)\n"
    "  4  also: standard output cannot be written (a full disk, a closed "
    "pipe)";

// Checks the files one after another in the order given. Check() prints a file's line and returns
// its code, and Run() makes one exit code out of them all.
class CheckCommand : public Command {
 public:
  void Configure(Arguments& arguments) override {
    // The -1 sets no upper limit on the number of files.
    arguments
        .Positional("FILE", &files_,
                    "Grade files to check; '-' for standard input (once)")
        .Required()
        .Expected(1, -1)
        .NamesAFile("grd");
    arguments.Flag("--strict", &strict_,
                   "Count a piece without lines or without sizes as not fine");
    arguments.VerbosityFlags(
        &verbosity_,
        "List only the files that need conversion, are not fine or are bad; "
        "no warnings",
        "Also say what the conversion of each file would change");
    arguments.Footer(kFooter);
  }

  int Run() override {
    std::size_t from_stdin = 0;
    for (const std::string& file : files_) {
      if (IsStandardStream(file)) ++from_stdin;
    }
    // Standard input can be read to its end only once, so a second '-' is refused before any file
    // is checked.
    if (from_stdin > 1) {
      throw UsageError("'-' (standard input) can be checked only once");
    }
    // Every file is registered before standard output is held against them. Otherwise the result
    // lines could land in a file that is still to be checked.
    OutputGuard guard;
    for (const std::string& file : files_) guard.AddInput(file);
    guard.RefuseInput(kStandardStream, "standard output");
    const Messages messages("check", verbosity_);
    int first_bad = kExitOk;
    bool needs_work = false;
    for (const std::string& file : files_) {
      const int code = Check(file, messages);
      if (code == kExitNeedsWork) needs_work = true;
      // The first bad code is kept, not the highest, and it outranks needs_work: codes 1, 5 and 3
      // give 5. The loop goes on after a bad file, so the later ones still get their lines.
      if (code > kExitNeedsWork && first_bad == kExitOk) first_bad = code;
    }
    if (first_bad != kExitOk) return first_bad;
    return needs_work ? kExitNeedsWork : kExitOk;
  }

 private:
  // Checks one file and prints its line: 0 fine, 1 needs work, else the
  // exit code of a bad file.
  int Check(const std::string& file, const Messages& messages) {
    // The name is for messages and the path is for the run; they differ for '-', where the path
    // leads to a copy of standard input.
    const std::string name = InputName(file);
    std::string path;
    std::string why;
    // Input that cannot be had counts as not opened, with the same code 3 as a file that the run
    // cannot open.
    if (!standard_input_.PathFor(file, &path, &why)) {
      WriteStandardOutput(name + ": bad: " + why + "\n");
      return kExitInputNotOpened;
    }
    PieceFacts facts;
    const DryRun dry = RunDry(path, &facts);
    const RunOutcome& run = dry.outcome;
    const FileSurvey* surveyed = dry.surveyed();

    // (After an INTER mark the lines were read out of place: what the
    // loader left over says nothing, and the dry run does not look.)
    if (dry.ignored) {
      const std::string ignored = DescribeIgnoredLines(facts, *dry.ignored);
      if (!ignored.empty()) messages.Warning(name + ": " + ignored);
    }
    if (run.result == kConverted || run.result == kNoConversionNeeded) {
      const std::string missing = facts.WhatIsMissing();
      // With --strict a missing part is no warning; it can make the file's own line below instead.
      if (!missing.empty() && !strict_) {
        messages.Warning(name + ": " + missing);
      }
      // In a dry run this result means that the file would be converted; nothing has been written.
      if (run.result == kConverted) {
        WriteStandardOutput(name + ": needs conversion\n");
        messages.Detail(
            name + ": would change: " + DescribeChanges(run.normalise.stats));
        return kExitNeedsWork;
      }
      // Reached only when no conversion is needed. The file then shares code 1 with files that
      // need conversion.
      if (!missing.empty() && strict_) {
        WriteStandardOutput(name + ": not fine: " + missing + "\n");
        return kExitNeedsWork;
      }
      // Quiet drops only this line; files that need work or are bad are still listed.
      if (!messages.quiet()) WriteStandardOutput(name + ": fine as it is\n");
      return kExitOk;
    }

    // The output stays empty, so a failure to write speaks of "the output". With a context given,
    // DescribeResult uses the dry run's survey and does not read the input again.
    ResultContext context;
    context.survey = surveyed;
    std::string line = name + ": bad: " + DescribeResult(run, context);
    const std::vector<std::string> lines = WholeMessages(dry.messages);
    if (!lines.empty()) {
      // The run's messages follow on the same line, parted by spaces, so that a file keeps to one
      // line: "a.grd: bad: WHY [FIRST SECOND]".
      line += " [";
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // Report lines may hold a path, which must not start a line of its
        // own here.
        line += (i == 0 ? "" : " ") + Escaped(lines[i]);
      }
      line += "]";
    }
    WriteStandardOutput(line + "\n");
    // Both successes have returned above, so the code here lies from 3 to 7 and Run() counts the
    // file as bad.
    return ExitCodeForResult(run.result);
  }

  std::vector<std::string> files_;
  bool strict_ = false;
  Verbosity verbosity_ = Verbosity::kNormal;
  StandardInput standard_input_;
};

}  // namespace

// The class is local to this source file, so other code gets the command only through this
// function.
std::unique_ptr<Command> MakeCheckCommand() {
  return std::make_unique<CheckCommand>();
}

}  // namespace tolvan::cli
