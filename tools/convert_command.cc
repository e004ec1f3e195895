// tolvan convert IN OUT: one conversion, as the plug-in runs it.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "command.h"
#include "file_walk.h"
#include "model/result.h"
#include "outcome.h"
#include "output/sink.h"
#include "platform.h"
#include "plugin/run.h"

namespace tolvan::cli {
namespace {

constexpr char kStdout[] = "-";

constexpr char kFooter[] =
    "OUT '-' writes the converted file to standard output and the outcome to "
    "standard error. When the file needs no conversion nothing is written "
    "there (as a file OUT is left untouched), and standard error says so.\n"
    "The run's messages (the lines of the run report) always go to standard "
    "error; --report also writes them to QRVGRADE.REP in the current "
    "directory.\n"
    "\n"
    "Exit codes:\n"
    "  0  converted, or no conversion needed\n"
    "  2  bad command line (also: OUT is IN without --in-place)\n"
    "  3  the input cannot be opened\n"
    "  4  the output cannot be created or written (left as it was)\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

void PrintReport(const std::string& report) {
  std::cerr << report << std::flush;
}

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
    if (in_place_) {
      if (output_.empty()) output_ = input_;
      if (output_ == kStdout || !SameFile(input_, output_)) {
        throw UsageError(
            "--in-place converts IN over itself: give no OUT, or IN again");
      }
    } else {
      if (output_.empty()) {
        throw UsageError(
            "OUT is required ('-' for standard output, --in-place to convert "
            "IN over itself)");
      }
      if (output_ != kStdout && SameFile(input_, output_)) {
        throw UsageError("OUT '" + output_ +
                         "' is the input file; give --in-place to convert a "
                         "file over itself");
      }
    }
    return output_ == kStdout ? RunToStdout() : RunToFile();
  }

 private:
  int RunToFile() {
    std::string report;
    RunRequest request;
    request.input_path = input_.c_str();
    request.output_path = output_.c_str();
    request.write_report = report_;
    request.messages = &report;
    const RunOutcome run = RunConversion(request);
    PrintReport(report);
    if (run.result == kConverted) {
      if (!quiet_) {
        std::cout << input_ << ": converted (result 1), written to " << output_
                  << "\n";
      }
    } else if (run.result == kNoConversionNeeded) {
      if (!quiet_) {
        std::cout << input_ << ": no conversion needed (result 2); " << output_
                  << (in_place_ ? " is unchanged\n" : " was not written\n");
      }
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
    StreamSink sink(stdout, kStdout);
    RunRequest request;
    request.input_path = input_.c_str();
    request.sink = &sink;
    request.write_report = report_;
    request.messages = &report;
    const RunOutcome run = RunConversion(request);
    PrintReport(report);
    if (run.result == kConverted) {
      if (sink.failed()) {
        std::cerr << "tolvan convert: " << input_
                  << ": cannot write the converted file to standard output";
        if (sink.error().code != 0) {
          std::cerr << ": " << std::strerror(sink.error().code);
        }
        std::cerr << "\n";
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
