// tolvan convert IN OUT: one conversion, as the plug-in runs it.
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "files/file_walk.h"
#include "files/output_guard.h"
#include "files/platform.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "model/result.h"
#include "output/replace_file.h"
#include "output/sink.h"
#include "plugin/run.h"

namespace tolvan::cli {
namespace {

constexpr char kFooter[] =
    "IN '-' reads the grade file from standard input. OUT '-' writes the "
    "converted file to standard output and the outcome to standard error. "
    "When the file needs no conversion nothing is written there (as a file "
    "OUT is left untouched), and standard error says so. An OUT that names "
    "one of the tool's own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, "
    "/proc/self/fd/N, also through a link) is written in place through it, "
    "appending where it appends, and the outcome goes to standard error as "
    "for '-'.\n"
    "The run's messages (the lines of the run report) go to standard error; "
    "--report also writes them to QRVGRADE.REP in the current directory.\n"
    "\n"
    "Exit codes:\n"
    "  0  converted, or no conversion needed\n"
    "  2  bad command line (also: OUT is IN without --in-place, or an output "
    "is an input)\n"
    "  3  the input cannot be opened\n"
    "  4  the output cannot be created or written (left as it was), or "
    "standard output cannot be written\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

// Standard output as the sink of the converted file: the bytes go there as
// the writer hands them on, through WriteStandardOutput, which keeps a
// failure (a full disk, a closed pipe) for FlushStandardOutput to tell once
// the run ended; the run's report has no line for it.
class StandardOutputSink : public OutputSink {
 public:
  const char* name() const override { return kStandardStream; }
  bool Open() override { return true; }
  bool Write(std::string_view bytes) override {
    WriteStandardOutput(bytes);
    return true;
  }
  bool Finish() override { return true; }
  void Discard() override {}
};

class ConvertCommand : public Command {
 public:
  void Configure(Arguments& arguments) override {
    arguments
        .Positional("IN", &input_,
                    "The grade file to convert; '-' for standard input")
        .Required()
        .NamesAFile("grd");
    arguments
        .Positional("OUT", &output_,
                    "Where the converted file goes; '-' for standard output")
        .NamesAFile("grd");
    arguments.Flag("--in-place", &in_place_,
                   "Convert IN over itself (OUT omitted, or the same file)");
    arguments.Flag("--report", &report_,
                   "Also write the run report QRVGRADE.REP in the current "
                   "directory");
    arguments.VerbosityFlags(&verbosity_,
                             "Say nothing but errors (no outcome line, no "
                             "CONVERSION NOT NEEDED.)",
                             "Also say what the conversion changed");
    arguments.Footer(kFooter);
  }

  int Run() override {
    const bool to_descriptor = CheckPaths();
    // Into standard error itself the piece would be followed by messages.
    const Messages messages("convert", OutputGuard::IsStandardError(output_)
                                           ? Verbosity::kQuiet
                                           : verbosity_);
    std::string input_path;
    if (std::string why; !standard_input_.PathFor(input_, &input_path, &why)) {
      messages.Error(why);
      return kExitInputNotOpened;
    }
    if (IsStandardStream(input_) && !IsStandardStream(output_)) {
      // The copy of standard input is an input too: a descriptor path that
      // reaches it is refused like any other.
      guard_.AddInput(input_path);
      guard_.RefuseInput(output_, "OUT");
    }
    return IsStandardStream(output_)
               ? RunToStdout(input_path, messages)
               : RunToFile(input_path, to_descriptor, messages);
  }

 private:
  // Refuses, before anything is read or written, a command line whose
  // output would land on its input (the file behind standard input for IN
  // '-', the file behind standard output for OUT '-', a descriptor that
  // leads to the input). Returns whether OUT is one of the tool's own
  // descriptors.
  bool CheckPaths() {
    guard_.AddInput(input_);
    const bool from_stdin = IsStandardStream(input_);
    const bool to_descriptor = !IsStandardStream(output_) && !output_.empty() &&
                               OwnDescriptorOf(output_) >= 0;
    if (in_place_) {
      if (from_stdin) {
        throw UsageError(
            "--in-place converts a file over itself; standard input is no "
            "file to write back to");
      }
      if (output_.empty()) output_ = input_;
      if (IsStandardStream(output_) || to_descriptor ||
          !SameFile(input_, output_)) {
        throw UsageError(
            "--in-place converts IN over itself: give no OUT, or IN again");
      }
    } else {
      if (output_.empty()) {
        throw UsageError(
            "OUT is required ('-' for standard output, --in-place to convert "
            "IN over itself)");
      }
      const bool over_input =
          IsStandardStream(output_)
              ? guard_.IsInput(kStandardStream)
              : guard_.IsInput(output_) ||
                    (!from_stdin && SameFile(input_, output_));
      if (over_input) {
        // A descriptor cannot be converted in place: --in-place is no way
        // out for it, nor for standard input.
        throw UsageError(
            IsStandardStream(output_)
                ? "standard output is the input file " + InputName(input_) +
                      "; the converted file would be written over it"
            : to_descriptor
                ? "OUT " + Quoted(output_) + " leads to the input file"
            : from_stdin ? "OUT " + Quoted(output_) +
                               " is the file behind standard input"
                         : "OUT " + Quoted(output_) +
                               " is the input file; give --in-place to "
                               "convert a file over itself");
      }
    }
    // The outcome line goes there.
    if (!IsStandardStream(output_)) {
      guard_.RefuseInput(kStandardStream, "standard output");
    }
    if (report_) {
      guard_.RefuseInput(kReportFileName, "the run report");
      if (!IsStandardStream(output_) && SameFile(output_, kReportFileName)) {
        throw UsageError(std::string("OUT is the run report ") +
                         kReportFileName + ", which --report writes");
      }
      // Also through a link, or standard output in the report's file.
      guard_.RefuseSharedFiles(
          {{output_, "OUT"}, {kReportFileName, "the run report"}});
    }
    return to_descriptor;
  }

  // The run's messages, on standard error and, with --report, in the run
  // report beside the tool. Writing the report is no part of the run's
  // outcome, as in the library; a failure is only said.
  void Report(const RunOutcome& run, const std::string& report,
              const std::vector<std::string>& list, const Messages& messages) {
    messages.Report(EscapedReport(list), !Succeeded(run));
    if (!report_) return;
    if (std::string why; !guard_.WriteWhole(kReportFileName, report, &why)) {
      messages.Warning(std::string("cannot write ") + kReportFileName + ": " +
                       why);
    }
  }

  static bool Succeeded(const RunOutcome& run) {
    return run.result == kConverted || run.result == kNoConversionNeeded;
  }

  // The outcome of a run that did not succeed, and its exit code.
  int Failed(const RunOutcome& run, const std::string& input_path,
             const Messages& messages, bool with_result) const {
    std::string text = InputName(input_) + ": " +
                       DescribeResult(run, input_path, OutputName(output_));
    if (with_result) text += " (result " + std::to_string(run.result) + ")";
    messages.Error(text);
    return ExitCodeForResult(run.result);
  }

  void SayChanges(const RunOutcome& run, const Messages& messages) const {
    messages.Detail(InputName(input_) +
                    ": changed: " + DescribeChanges(run.normalise.stats));
  }

  int RunToFile(const std::string& input_path, bool to_descriptor,
                const Messages& messages) {
    std::string report;
    RunRequest request;
    request.input_path = input_path.c_str();
    request.output_path = output_.c_str();
    request.messages = &report;
    std::vector<std::string> list;
    request.message_list = &list;
    if (std::string why; OutputGuard::ReachesClosedStream(output_, &why)) {
      messages.Error(InputName(input_) + ": cannot write " +
                     OutputName(output_) + ": " + why);
      return kExitOutputNotWritten;
    }
    guard_.PrepareFolder(output_);
    const RunOutcome run = RunConversion(request);
    Report(run, report, list, messages);
    if (!Succeeded(run)) return Failed(run, input_path, messages, true);
    const std::string line =
        InputName(input_) + ": " +
        (run.result == kConverted
             ? "converted (result 1), written to " + OutputName(output_)
             : "no conversion needed (result 2); " + OutputName(output_) +
                   (in_place_ ? " is unchanged" : " was not written"));
    // Into one of the tool's descriptors the line would follow the piece's
    // bytes: it goes to standard error then.
    if (to_descriptor) {
      messages.Info(line);
    } else if (!messages.quiet()) {
      WriteStandardOutput(line + "\n");
    }
    if (run.result == kConverted) SayChanges(run, messages);
    return kExitOk;
  }

  // The converted file goes to standard output as it is written: the run
  // checks every value before the first byte, so a file that cannot be
  // converted puts nothing there, and nothing holds the whole file.
  int RunToStdout(const std::string& input_path, const Messages& messages) {
    std::string report;
    SetStdoutBinary();
    StandardOutputSink sink;
    RunRequest request;
    request.input_path = input_path.c_str();
    request.sink = &sink;
    request.messages = &report;
    std::vector<std::string> list;
    request.message_list = &list;
    const RunOutcome run = RunConversion(request);
    // The converted file is out before anything goes to standard error.
    std::string reason;
    const bool written = FlushStandardOutput(&reason);
    Report(run, report, list, messages);
    if (!Succeeded(run)) return Failed(run, input_path, messages, false);
    if (run.result == kNoConversionNeeded) {
      messages.Info(InputName(input_) +
                    ": no conversion needed; nothing written to standard "
                    "output");
      return kExitOk;
    }
    if (!written) {
      messages.Error(
          InputName(input_) +
          ": cannot write the converted file to standard output: " + reason);
      StandardOutputFailureShown();
      return kExitOutputNotWritten;
    }
    messages.Info(InputName(input_) +
                  ": converted, written to standard output");
    SayChanges(run, messages);
    return kExitOk;
  }

  OutputGuard guard_;
  std::string input_;
  std::string output_;
  bool in_place_ = false;
  bool report_ = false;
  Verbosity verbosity_ = Verbosity::kNormal;
  StandardInput standard_input_;
};

}  // namespace

std::unique_ptr<Command> MakeConvertCommand() {
  return std::make_unique<ConvertCommand>();
}

}  // namespace tolvan::cli
