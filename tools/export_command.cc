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

#include <CLI/CLI.hpp>

#include "command.h"
#include "export_run.h"
#include "file_walk.h"
#include "outcome.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kStdin[] = "-";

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
    "  2  bad command line (also: no --units, OUT is IN, an unknown sample "
    "size or none to default to, no closed line of the --boundary type)\n"
    "  3  the input cannot be opened\n"
    "  4  the export cannot be written (also: the piece has no closed line, "
    "or a value does not fit the files)\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

// Standard input copied to a temporary file, which the run reads like any
// input; removed with the object.
class StdinCopy {
 public:
  StdinCopy() = default;
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;
  ~StdinCopy() {
    if (!path_.empty()) std::remove(path_.c_str());
  }

  // False with the reason in `error` when standard input cannot be read or
  // the copy cannot be written.
  bool Make(std::string* error) {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    std::string name = (folder / "tolvan-export-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) {
      *error = "cannot create a temporary copy of standard input in " +
               folder.string() + ": " + std::strerror(errno);
      return false;
    }
    path_ = name;
    std::FILE* out = fdopen(fd, "wb");
    if (out == nullptr) {
      *error = std::string("cannot write the copy: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
      if (std::fwrite(buffer, 1, got, out) != got) ok = false;
    }
    if (std::ferror(stdin) != 0) {
      *error = "cannot read standard input";
      std::fclose(out);
      return false;
    }
    if (std::fclose(out) != 0 || !ok) {
      *error = "cannot write the copy of standard input to " + path_;
      return false;
    }
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ExportCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("IN", input_,
                   "The grade file to export; '-' for standard "
                   "input")
        ->required();
    app.add_option("-o,--output", output_,
                   "The DXF file to write; the RUL goes beside it")
        ->required()
        ->type_name("OUT.dxf");
    command_line_.Configure(app);
    app.add_flag("-q,--quiet", quiet_,
                 "Say nothing but warnings when all "
                 "went well");
    app.footer(kFooter);
  }

  int Run() override {
    if (output_ == "-") {
      throw UsageError(
          "-o - is refused: an export is two files, OUT.dxf and OUT.rul "
          "beside it; give a file name");
    }
    const ExportCommandLine::Resolved resolved = command_line_.Resolve();
    const std::string rul = RulPathFor(output_);
    if (fs::path(output_).extension() == ".rul") {
      throw UsageError("OUT '" + output_ +
                       "' ends in .rul, the name of the grade rule table "
                       "beside it; give a name ending in .dxf");
    }
    const bool from_stdin = input_ == kStdin;
    if (!from_stdin) {
      for (const std::string& out : {output_, rul}) {
        if (SameFile(input_, out)) {
          throw UsageError("OUT '" + out + "' is the input file");
        }
      }
    }

    StdinCopy copy;
    if (from_stdin) {
      std::string error;
      if (!copy.Make(&error)) {
        std::cerr << "tolvan export: " << error << "\n";
        return kExitInputNotOpened;
      }
    }
    ExportRequest request;
    request.input = from_stdin ? copy.path() : input_;
    request.input_name = input_;
    request.dxf_path = output_;
    request.unit = &resolved.unit;
    request.options = resolved.options;
    const ExportOutcome outcome = RunExport(request);
    const std::string name = from_stdin ? "standard input" : input_;
    for (const std::string& warning : outcome.warnings) {
      std::cerr << "tolvan export: " << name << ": warning: " << warning
                << "\n";
    }
    if (outcome.usage) throw UsageError(outcome.message);
    if (outcome.exit_code != kExitOk) {
      std::cerr << "tolvan export: " << name << ": " << outcome.message << "\n";
      return outcome.exit_code;
    }
    if (!outcome.rul_path) {
      std::error_code ec;
      if (fs::exists(rul, ec)) {
        std::cerr << "tolvan export: " << name << ": warning: " << rul
                  << " is left as it was; it does not belong to this nest\n";
      }
    }
    if (!quiet_) {
      std::cout << name << ": exported "
                << (outcome.as_converted ? "as converted"
                                         : "as loaded (no conversion needed)")
                << " to " << output_;
      if (outcome.rul_path) std::cout << " and " << *outcome.rul_path;
      std::cout << " (" << outcome.sizes << " sizes";
      if (outcome.rul_path) {
        std::cout << ", sample size " << outcome.sample_size << ", "
                  << outcome.rules << " grade points";
      }
      if (resolved.options.grading != interchange::Grading::kRul) {
        std::cout << ", a block per size";
      }
      std::cout << ")\n";
    }
    return kExitOk;
  }

 private:
  std::string input_;
  std::string output_;
  bool quiet_ = false;
  ExportCommandLine command_line_;
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() {
  return std::make_unique<ExportCommand>();
}

}  // namespace tolvan::cli
