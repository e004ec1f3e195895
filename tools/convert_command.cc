// tolvan convert IN OUT: one conversion, as the plug-in runs it.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "command.h"
#include "command_line.h"
#include "messages.h"
#include "model/result.h"
#include "outcome.h"
#include "output/sink.h"
#include "platform.h"
#include "plugin/run.h"
#include "standard_streams.h"

namespace tolvan::cli {
namespace {

constexpr char kFooter[] =
    "IN '-' reads the grade file from standard input. OUT '-' writes the "
    "converted file to standard output and the outcome to standard error. "
    "When the file needs no conversion nothing is written there (as a file "
    "OUT is left untouched), and standard error says so.\n"
    "The run's messages (the lines of the run report) go to standard error; "
    "--report also writes them to QRVGRADE.REP in the current directory.\n"
    "\n"
    "Exit codes:\n"
    "  0  converted, or no conversion needed\n"
    "  2  bad command line (also: OUT is IN without --in-place)\n"
    "  3  the input cannot be opened\n"
    "  4  the output cannot be created or written (left as it was)\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

class ConvertCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("IN", input_,
                   "The grade file to convert; '-' for standard input")
        ->required();
    app.add_option("OUT", output_,
                   "Where the converted file goes; '-' for standard output");
    app.add_flag("--in-place", in_place_,
                 "Convert IN over itself (OUT omitted, or the same file)");
    app.add_flag("--report", report_,
                 "Also write the run report QRVGRADE.REP in the current "
                 "directory");
    AddVerbosityFlags(app, &verbosity_,
                      "Say nothing but errors (no outcome line, no "
                      "CONVERSION NOT NEEDED.)",
                      "Also say what the conversion changed");
    app.footer(kFooter);
  }

  int Run() override {
    CheckPaths();
    const Messages messages("convert", verbosity_);
    std::string input_path;
    if (std::string why; !standard_input_.PathFor(input_, &input_path, &why)) {
      messages.Error(why);
      return kExitInputNotOpened;
    }
    return IsStandardStream(output_) ? RunToStdout(input_path, messages)
                                     : RunToFile(input_path, messages);
  }

 private:
  // Refuses, before anything is read or written, a command line whose
  // output would land on its input.
  void CheckPaths() {
    if (in_place_) {
      if (IsStandardStream(input_)) {
        throw UsageError(
            "--in-place converts a file over itself; standard input is no "
            "file to write back to");
      }
      if (output_.empty()) output_ = input_;
      if (IsStandardStream(output_) || !OutputIsInput(input_, output_)) {
        throw UsageError(
            "--in-place converts IN over itself: give no OUT, or IN again");
      }
      return;
    }
    if (output_.empty()) {
      throw UsageError(
          "OUT is required ('-' for standard output, --in-place to convert "
          "IN over itself)");
    }
    if (!OutputIsInput(input_, output_)) return;
    if (IsStandardStream(output_)) {
      throw UsageError("standard output is the input file " + Quoted(input_) +
                       "; the converted file would be written over it");
    }
    if (IsStandardStream(input_)) {
      throw UsageError("OUT " + Quoted(output_) +
                       " is the file behind standard input; give --in-place "
                       "IN to convert a file over itself");
    }
    throw UsageError("OUT " + Quoted(output_) +
                     " is the input file; give --in-place to convert a file "
                     "over itself");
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

  int RunToFile(const std::string& input_path, const Messages& messages) {
    std::string report;
    RunRequest request;
    request.input_path = input_path.c_str();
    request.output_path = output_.c_str();
    request.write_report = report_;
    request.messages = &report;
    const RunOutcome run = RunConversion(request);
    const bool succeeded =
        run.result == kConverted || run.result == kNoConversionNeeded;
    messages.Report(report, !succeeded);
    if (!succeeded) return Failed(run, input_path, messages, true);
    if (!messages.quiet()) {
      std::cout
          << InputName(input_) << ": "
          << (run.result == kConverted
                  ? "converted (result 1), written to " + OutputName(output_)
                  : "no conversion needed (result 2); " + OutputName(output_) +
                        (in_place_ ? " is unchanged" : " was not written"))
          << "\n";
    }
    if (run.result == kConverted) SayChanges(run, messages);
    return kExitOk;
  }

  // The converted file is made whole in memory and written to standard
  // output only when the run succeeded, so that a file that cannot be
  // converted puts nothing there.
  int RunToStdout(const std::string& input_path, const Messages& messages) {
    std::string report;
    std::string bytes;
    StringSink sink(&bytes, kStandardStream);
    RunRequest request;
    request.input_path = input_path.c_str();
    request.sink = &sink;
    request.write_report = report_;
    request.messages = &report;
    const RunOutcome run = RunConversion(request);
    const bool succeeded =
        run.result == kConverted || run.result == kNoConversionNeeded;
    messages.Report(report, !succeeded);
    if (!succeeded) return Failed(run, input_path, messages, false);
    if (run.result == kNoConversionNeeded) {
      messages.Info(InputName(input_) +
                    ": no conversion needed; nothing written to standard "
                    "output");
      return kExitOk;
    }
    SetStdoutBinary();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      const int error = errno;
      messages.Error(InputName(input_) +
                     ": cannot write the converted file to standard output: " +
                     SystemReason(error));
      return kExitOutputNotWritten;
    }
    messages.Info(InputName(input_) +
                  ": converted, written to standard output");
    SayChanges(run, messages);
    return kExitOk;
  }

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
