// tolvan check FILE...: a dry run over each file, writing nothing.
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "command.h"
#include "model/result.h"
#include "outcome.h"
#include "output/sink.h"
#include "output_guard.h"
#include "plugin/run.h"
#include "standard_output.h"

namespace tolvan::cli {
namespace {

constexpr char kFooter[] =
    "Each file gets one line on standard output: 'FILE: fine as it is', "
    "'FILE: needs conversion', or 'FILE: bad: WHY [MESSAGES]' when it cannot "
    "be opened or read, would be refused, or could not be written. Nothing "
    "is written to disk.\n"
    "\n"
    "Exit codes:\n"
    "  0  every file is fine as it is\n"
    "  1  some file needs conversion, and none is bad\n"
    "  2  bad command line\n"
    "  3-7  some file is bad: the code 'tolvan convert' gives for the first "
    "bad file (3 cannot be opened, 4 cannot be written, 5 unreadable, 6 out "
    "of sequence or INTER mark, 7 failed inside the library)\n"
    "  4  also: standard output cannot be written (a full disk, a closed "
    "pipe)";

class CheckCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("FILE", files_, "Grade files to check")
        ->required()
        ->expected(1, -1);
    app.add_flag("-q,--quiet", quiet_,
                 "List only the files that need conversion or are bad");
    app.footer(kFooter);
  }

  int Run() override {
    OutputGuard guard;
    for (const std::string& file : files_) guard.AddInput(file);
    guard.RefuseInput("-", "standard output");
    int first_bad = kExitOk;
    bool needs_work = false;
    for (const std::string& file : files_) {
      std::string report;
      CountingSink sink;  // A dry run: the converted bytes go nowhere.
      RunRequest request;
      request.input_path = file.c_str();
      request.sink = &sink;
      request.messages = &report;
      const RunOutcome run = RunConversion(request);
      if (run.result == kNoConversionNeeded) {
        if (!quiet_) WriteStandardOutput(file + ": fine as it is\n");
      } else if (run.result == kConverted) {
        needs_work = true;
        WriteStandardOutput(file + ": needs conversion\n");
      } else {
        if (first_bad == kExitOk) first_bad = ExitCodeForResult(run.result);
        std::string line = file + ": bad: " + DescribeResult(run, file);
        const std::vector<std::string> lines = ReportLines(report);
        if (!lines.empty()) {
          line += " [";
          for (std::size_t i = 0; i < lines.size(); ++i) {
            line += (i == 0 ? "" : " ") + lines[i];
          }
          line += "]";
        }
        WriteStandardOutput(line + "\n");
      }
    }
    if (first_bad != kExitOk) return first_bad;
    return needs_work ? kExitNeedsWork : kExitOk;
  }

 private:
  std::vector<std::string> files_;
  bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeCheckCommand() {
  return std::make_unique<CheckCommand>();
}

}  // namespace tolvan::cli
