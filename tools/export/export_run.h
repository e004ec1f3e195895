// The export of one grade file to DXF + RUL, as `tolvan export` runs it and
// `tolvan batch --export` runs it for every file, and the command-line
// options the two share.
#ifndef TOLVAN_TOOLS_EXPORT_RUN_H_
#define TOLVAN_TOOLS_EXPORT_RUN_H_

#include <optional>
#include <string>
#include <vector>

#include "interchange/units.h"
#include "model/result.h"
#include "pieces/piece_export.h"

namespace tolvan::cli {

class Argument;
class Arguments;
class OutputGuard;

// What every file of a run is exported with.
struct ExportSettings {
  interchange::FileUnit unit;
  interchange::ExportOptions options;
};

// The export options as given on the command line.
class ExportCommandLine {
 public:
  // Declares --units, --flavour, --grading, --sample-size, --grade-all,
  // --boundary, --layer, --no-date, --rul-layout and --dxf-header on
  // `arguments`.
  void Configure(Arguments& arguments);

  // The unit and the options they ask for. Throws UsageError for a missing
  // or unreadable --units, a --boundary or --layer that is not one character
  // (and, for --layer, "=N"), and a SOURCE_DATE_EPOCH that is no whole
  // number of seconds.
  ExportSettings Resolve() const;

  // The options of this set given on the command line ("--units", ...).
  std::vector<std::string> Given() const;

 private:
  std::string units_;
  std::string flavour_ = "astm";
  std::string grading_ = "rul";
  std::string sample_size_;
  bool grade_all_ = false;
  std::string boundary_;
  const Argument* boundary_option_ = nullptr;
  std::vector<const Argument*> options_;  // Every option of the set.
  std::vector<std::string> layers_;
  bool no_date_ = false;
  std::string rul_layout_ = "line";
  bool dxf_header_ = false;
};

// The RUL file beside a DXF file: the same path with the extension ".rul"
// in place of the DXF's (or added when it has none).
std::string RulPathFor(const std::string& dxf_path);

struct ExportRequest {
  std::string input;  // The grade file the run reads.
  // What messages call the input, and whose stem names a piece without a
  // name ("-" for standard input: the DXF's stem names it then).
  std::string input_name;
  std::string dxf_path;
  const interchange::FileUnit* unit = nullptr;  // Not owned.
  interchange::ExportOptions options;  // Names filled in from the paths.
  // Writes the files: every input added and the outputs checked against
  // them already. Not owned; must be set.
  OutputGuard* guard = nullptr;
};

struct ExportOutcome {
  int exit_code = 0;  // An ExitCode.
  int result = -1;    // The conversion's result code; -1 when none ran.
  // Why the conversion failed (kNone when it did not, also when the export
  // failed after it).
  FailureKind failure = FailureKind::kNone;
  bool usage = false;  // A refusal that an option fixes (exit 2).
  // The piece cannot be exported as asked (exit 4, or 2 with `usage`);
  // otherwise a failure is the input's or the files'.
  bool refused = false;
  std::string message;  // Why it failed; empty on success.
  std::vector<std::string> warnings;
  bool as_converted = false;  // The piece as converted (else as loaded).
  // With as_converted: what the conversion changed ("size 2 added, ...").
  std::string changes;
  std::optional<std::string> rul_path;  // Written beside the DXF.
  std::size_t sizes = 0;
  std::string sample_size;
  std::size_t rules = 0;
};

// Loads, normalises and plans `request.input` exactly as `tolvan convert`
// does (through RunConversion, writing nothing), describes the piece as the
// converted file holds it (or as loaded, when it needs no conversion), maps
// it and writes the DXF and RUL through the guard. Each file is written
// whole or not at all: both are written to temporary files and forced to
// the disk first, then the RUL is moved into place, then the DXF, with the
// handled signals held back and the DXF's folder locked against other
// exports; a failure after the first move names the file already replaced.
ExportOutcome RunExport(const ExportRequest& request);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_EXPORT_RUN_H_
