// tolvan export IN -o OUT.dxf --units LEN: the piece as the converted file
// describes it, as DXF + RUL (docs/export.md). The input is never touched.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "export/export_run.h"
#include "files/output_guard.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "output/replace_file.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

// Nothing ties this text to the constants: when a code that Run or RunExport returns changes
// meaning, the list here has to be changed by hand.
constexpr char kFooter[] =
    "Writes OUT.dxf and, beside it, OUT.rul (the same path with the extension "
    ".rul): the piece as 'tolvan convert IN' would write it (as loaded, when "
    "it needs no conversion), every size exact to the file unit. There is "
    "no default for --units: a grade file does not say how long its unit "
    "is. IN '-' reads standard input; OUT cannot be '-' (an export is two "
    "files). Each file is written whole or not at all. SOURCE_DATE_EPOCH, "
    "when set, gives the creation date and time (UTC). See docs/export.md.\n"
    "\n"
    "Exit codes:\n"
    "  0  exported\n"
    "  2  bad command line (also: no --units, OUT or its RUL is an input, an "
    "unknown sample "
    "size or none to default to, no closed line of the --boundary type)\n"
    "  3  the input cannot be opened\n"
    "  4  the export cannot be written (also: the piece has no closed line, "
    "or a value does not fit the files)\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

// Configure binds the members to the command line by address, and Run reads them once they are
// filled. Run settles the settings and checks the paths first, then leaves the conversion and the
// writing to RunExport and only reports its outcome.
class ExportCommand : public Command {
 public:
  void Configure(Arguments& arguments) override {
    arguments
        .Positional("IN", &input_,
                    "The grade file to export; '-' for standard "
                    "input")
        .Required()
        .NamesAFile("grd");
    arguments
        .Option("-o,--output", &output_,
                "The DXF file to write; the RUL goes beside it")
        .Required()
        .ValueName("OUT.dxf")
        .NamesAFile("dxf");
    command_line_.Configure(arguments);
    arguments.VerbosityFlags(&verbosity_, "Say nothing but errors",
                             "Also say what the conversion changed");
    arguments.Footer(kFooter);
  }

  int Run() override {
    if (output_ == "-") {
      throw UsageError(
          "-o - is refused: an export is two files, OUT.dxf and OUT.rul "
          "beside it; give a file name");
    }
    // Throws UsageError for a missing or malformed --units and for options that contradict each
    // other, so such a run ends before any path is looked at.
    const ExportSettings resolved = command_line_.Resolve();
    // True for kRul and kBoth; kNest alone writes no RUL.
    const bool with_rul =
        resolved.options.grading != interchange::Grading::kNest;
    // Only the last extension is swapped: a/b.dxf gives a/b.rul, b.v2.dxf gives b.v2.rul, and a
    // bare b gives b.rul. RunExport derives its path with the same function, so the path checked
    // here is the one written.
    const std::string rul = RulPathFor(output_);
    CheckOutputs(with_rul, rul);
    // Into standard error itself the piece would be followed by messages.
    const Messages messages("export", OutputGuard::IsStandardError(output_)
                                          ? Verbosity::kQuiet
                                          : verbosity_);
    // The path to open is kept apart from input_, which stays as the user typed it and names the
    // input in messages.
    std::string input_path;
    if (std::string why; !standard_input_.PathFor(input_, &input_path, &why)) {
      messages.Error(why);
      return kExitInputNotOpened;
    }

    ExportRequest request;
    request.input = input_path;
    request.input_name = input_;
    request.dxf_path = output_;
    // The request holds plain pointers to the unit and the guard; resolved and guard_ both outlive
    // the call to RunExport.
    request.unit = &resolved.unit;
    request.options = resolved.options;
    request.guard = &guard_;
    const ExportOutcome outcome = RunExport(request);
    const std::string name = InputName(input_);
    // Reported before the outcome is judged, so that warnings gathered while planning still appear
    // when writing the files then fails.
    for (const std::string& warning : outcome.warnings) {
      messages.Warning(name + ": " + Escaped(warning));
    }
    // Has to come before the exit code test: RunExport sets a nonzero code for a usage error too,
    // and it would otherwise be reported as a failure of the input.
    if (outcome.usage) throw UsageError(outcome.message);
    if (outcome.exit_code != kExitOk) {
      messages.Error(name + ": " + outcome.message);
      return outcome.exit_code;
    }
    if (!with_rul) {
      std::error_code ec;
      // With the error_code overload a failed lookup does not throw; it only means that no warning
      // is given, and the finished export still succeeds.
      if (fs::exists(rul, ec)) {
        messages.Warning(name + ": " + Escaped(rul) +
                         " is left as it was; it does not belong to this nest");
      }
    }
    if (!outcome.changes.empty()) {
      messages.Detail(name + ": changed: " + outcome.changes);
    }
    {
      // With a RUL the line reads, for example, "a.grd: exported as converted to a.dxf and a.rul
      // (3 sizes, sample size M, 42 grade points)". Under --grading nest the sample size and grade
      // points drop out and "a block per size" follows the sizes; under both, all of it appears.
      std::string line =
          name + ": exported " +
          (outcome.as_converted ? "as converted"
                                : "as loaded (no conversion needed)") +
          " to " + Escaped(output_);
      if (outcome.rul_path) line += " and " + Escaped(*outcome.rul_path);
      line += " (" + std::to_string(outcome.sizes) + " sizes";
      if (outcome.rul_path) {
        line += ", sample size " + outcome.sample_size + ", " +
                std::to_string(outcome.rules) + " grade points";
      }
      if (resolved.options.grading != interchange::Grading::kRul) {
        line += ", a block per size";
      }
      line += ")";
      // After a DXF that went to a descriptor, the line would follow its
      // bytes there: it goes to standard error.
      if (OwnDescriptorOf(output_) >= 0) {
        messages.Info(line);
      } else if (!messages.quiet()) {
        // This call bypasses messages, so the quiet setting has to be tested by hand above.
        WriteStandardOutput(line + "\n");
      }
    }
    return kExitOk;
  }

 private:
  // Refuses, before anything is read or written, an output that is an
  // input, a DXF path that names the RUL, a RUL beside a descriptor, and a
  // DXF and RUL that lead to one file.
  void CheckOutputs(bool with_rul, const std::string& rul) {
    // The input has to be registered before the RefuseInput calls, which compare each output with
    // it. Standard output is among them because the closing line may go there.
    guard_.AddInput(input_);
    guard_.RefuseInput("-", "standard output");
    guard_.RefuseInput(output_, "OUT");
    if (!with_rul) return;
    // RulPathFor maps x.rul to itself, so the DXF and the RUL would be one path.
    if (fs::path(output_).extension() == ".rul") {
      throw UsageError("OUT " + Quoted(output_) +
                       " ends in .rul, the name of the grade rule table "
                       "beside it; give a name ending in .dxf");
    }
    if (OwnDescriptorOf(output_) >= 0) {
      throw UsageError("OUT " + Quoted(output_) +
                       " names a descriptor of the tool, and the RUL goes "
                       "in a file beside OUT; give a file name (or "
                       "--grading nest, which writes no RUL)");
    }
    guard_.RefuseInput(rul, "the RUL beside OUT");
    // Two different names can still lead to one file, through a link for instance, and the file
    // moved into place second would then take the place of the first.
    guard_.RefuseSharedFiles({{output_, "OUT"}, {rul, "the RUL beside OUT"}});
  }

  std::string input_;
  std::string output_;
  Verbosity verbosity_ = Verbosity::kNormal;
  ExportCommandLine command_line_;
  // Filled by CheckOutputs and then passed to RunExport, which opens each output through it, so
  // the checks have to run first.
  OutputGuard guard_;
  StandardInput standard_input_;
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() {
  return std::make_unique<ExportCommand>();
}

}  // namespace tolvan::cli
