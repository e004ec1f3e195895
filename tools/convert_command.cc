// tolvan convert IN OUT: one conversion, as the plug-in runs it.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "command.h"
#include "file_walk.h"
#include "model/result.h"
#include "outcome.h"
#include "output/replace_file.h"
#include "output/sink.h"
#include "output_guard.h"
#include "platform.h"
#include "plugin/run.h"
#include "standard_output.h"

namespace tolvan::cli {
namespace {

constexpr char kStdout[] = "-";

constexpr char kFooter[] =
    "OUT '-' writes the converted file to standard output and the outcome to "
    "standard error. When the file needs no conversion nothing is written "
    "there (as a file OUT is left untouched), and standard error says so. An "
    "OUT that names one of the tool's own descriptors (/dev/stdout, "
    "/dev/stderr, /dev/fd/N, /proc/self/fd/N, also through a link) is "
    "written in place through it, appending where it appends, and the "
    "outcome goes to standard error as for '-'.\n"
    "The run's messages (the lines of the run report) always go to standard "
    "error; --report also writes them to QRVGRADE.REP in the current "
    "directory.\n"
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

void PrintReport(const std::string& report) {
  std::cerr << report << std::flush;
}

// The run report beside the tool: the run's messages, written whole.
// Writing it is no part of the run's outcome, as in the library; a failure
// is only said.
void WriteReport(OutputGuard* guard, const std::string& report) {
  if (std::string why; !guard->WriteWhole(kReportFileName, report, &why)) {
    std::cerr << "tolvan convert: warning: cannot write " << kReportFileName
              << ": " << why << "\n";
  }
}

// Standard output as the sink of the converted file: the bytes go there as
// the writer hands them on, through WriteStandardOutput, which keeps a
// failure (a full disk, a closed pipe) for FlushStandardOutput to tell once
// the run ended; the run's report has no line for it.
class StandardOutputSink : public OutputSink {
 public:
  const char* name() const override { return kStdout; }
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
  void Configure(CLI::App& app) override {
    app.add_option("IN", input_, "The grade file to convert")->required();
    app.add_option("OUT", output_,
                   "Where the converted file goes; '-' for standard output");
    app.add_flag("--in-place", in_place_,
                 "Convert IN over itself (OUT omitted, or the same file)");
    app.add_flag("--report", report_,
                 "Also write the run report QRVGRADE.REP in the current "
                 "directory");
    app.add_flag("-q,--quiet", quiet_, "Say nothing when the run succeeds");
    app.footer(kFooter);
  }

  int Run() override {
    guard_.AddInput(input_);
    const bool to_descriptor =
        output_ != kStdout && !output_.empty() && OwnDescriptorOf(output_) >= 0;
    if (in_place_) {
      if (output_.empty()) output_ = input_;
      if (output_ == kStdout || to_descriptor || !SameFile(input_, output_)) {
        throw UsageError(
            "--in-place converts IN over itself: give no OUT, or IN again");
      }
    } else {
      if (output_.empty()) {
        throw UsageError(
            "OUT is required ('-' for standard output, --in-place to convert "
            "IN over itself)");
      }
      if (output_ == kStdout
              ? guard_.IsInput(kStdout)
              : guard_.IsInput(output_) || SameFile(input_, output_)) {
        // A descriptor cannot be converted in place: --in-place is no way
        // out for it.
        throw UsageError(
            output_ == kStdout ? "standard output is the input file"
            : to_descriptor
                ? "OUT '" + output_ + "' leads to the input file"
                : "OUT '" + output_ +
                      "' is the input file; give --in-place to convert a "
                      "file over itself");
      }
    }
    // The outcome line goes there.
    if (output_ != kStdout) guard_.RefuseInput(kStdout, "standard output");
    if (report_) {
      guard_.RefuseInput(kReportFileName, "the run report");
      if (output_ != kStdout && SameFile(output_, kReportFileName)) {
        throw UsageError(std::string("OUT is the run report ") +
                         kReportFileName + ", which --report writes");
      }
    }
    if (output_ == kStdout) return RunToStdout();
    return RunToFile(to_descriptor);
  }

 private:
  // The outcome line of a run that succeeded: on standard output, or on
  // standard error when the converted file went to a descriptor, where the
  // line would follow the piece's bytes.
  void SayDone(bool to_descriptor, const std::string& line) const {
    if (quiet_) return;
    if (to_descriptor) {
      std::cerr << line;
    } else {
      WriteStandardOutput(line);
    }
  }

  int RunToFile(bool to_descriptor) {
    std::string report;
    RunRequest request;
    request.input_path = input_.c_str();
    request.output_path = output_.c_str();
    request.messages = &report;
    guard_.PrepareFolder(output_);
    const RunOutcome run = RunConversion(request);
    PrintReport(report);
    if (report_) WriteReport(&guard_, report);
    if (run.result == kConverted) {
      SayDone(to_descriptor,
              input_ + ": converted (result 1), written to " + output_ + "\n");
    } else if (run.result == kNoConversionNeeded) {
      SayDone(to_descriptor,
              input_ + ": no conversion needed (result 2); " + output_ +
                  (in_place_ ? " is unchanged\n" : " was not written\n"));
    } else {
      std::cerr << "tolvan convert: " << input_ << ": "
                << DescribeResult(run, input_) << " (result " << run.result
                << ")\n";
    }
    return ExitCodeForResult(run.result);
  }

  // The converted file goes to standard output as it is written: the run
  // checks every value before the first byte, so a file that cannot be
  // converted puts nothing there, and nothing holds the whole file.
  int RunToStdout() {
    std::string report;
    SetStdoutBinary();
    StandardOutputSink sink;
    RunRequest request;
    request.input_path = input_.c_str();
    request.sink = &sink;
    request.messages = &report;
    const RunOutcome run = RunConversion(request);
    // The converted file is out before anything goes to standard error,
    // whose flush would flush standard output too and lose the reason of a
    // failed write.
    std::string reason;
    const bool written = FlushStandardOutput(&reason);
    PrintReport(report);
    if (report_) WriteReport(&guard_, report);
    if (run.result == kConverted) {
      if (!written) {
        std::cerr << "tolvan convert: " << input_
                  << ": cannot write the converted file to standard output: "
                  << reason << "\n";
        return kExitOutputNotWritten;
      }
      if (!quiet_) {
        std::cerr << input_ << ": converted, written to standard output\n";
      }
    } else if (run.result == kNoConversionNeeded) {
      if (!quiet_) {
        std::cerr << input_
                  << ": no conversion needed; nothing written to standard "
                     "output\n";
      }
    } else {
      std::cerr << "tolvan convert: " << input_ << ": "
                << DescribeResult(run, input_) << "\n";
    }
    return ExitCodeForResult(run.result);
  }

  OutputGuard guard_;
  std::string input_;
  std::string output_;
  bool in_place_ = false;
  bool report_ = false;
  bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeConvertCommand() {
  return std::make_unique<ConvertCommand>();
}

}  // namespace tolvan::cli
