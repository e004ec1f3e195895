// Helpers of the export tests: running the built tool, the cases of the
// read-back check (a piece, the export options, what the check expects),
// and the check itself, export_check.py, which reads every export with
// ezdxf and compares it with the grade file the export describes.
#ifndef TOLVAN_TESTS_PIECES_EXPORT_TESTING_H_
#define TOLVAN_TESTS_PIECES_EXPORT_TESTING_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace tolvan::interchange::export_testing {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the built tool with `args` in `folder` (its current directory),
// standard input from `stdin_path` (an empty input when empty), with the
// environment entries `env` ("NAME=value") added. The streams are kept in
// `folder`'s files stdout and stderr.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& folder,
                const std::string& stdin_path = "",
                const std::vector<std::string>& env = {});

// The example pieces (examples/) and the pieces of export_pieces/.
std::string ExamplePath(const std::string& name);
std::string PiecePath(const std::string& name);

// One export and what its check expects.
struct ExportCase {
  std::string name;   // Also the stem of the files written.
  std::string input;  // The grade file.
  // A style: the pieces after `input`, in order, in one DXF and RUL.
  std::vector<std::string> more_inputs;
  std::string unit = "0.1mm";
  std::string flavour = "astm";
  std::string grading = "rul";
  // "" for the default (a rule on every vertex), "file" for --rules file,
  // "grade-all" for --grade-all (the default, named).
  std::string rules;
  std::string sample_size;     // --sample-size as given; empty: the default.
  int sample_index = 0;        // The 1-based size it names; 0: the base size.
  std::string boundary;        // --boundary; empty: the default.
  std::map<char, int> layers;  // --layer T=N.
  std::string rul_layout;      // --rul-layout; empty: the default.
  bool dxf_header = false;
  bool render = false;  // Also drawn by LibreCAD and checked.
  // The sizes exported when fewer than the converted file's: 1 for a piece
  // of one size, which the conversion gives a copy as a second; 0: all.
  int sizes = 0;

  // The export's command line, without the tool's name.
  std::vector<std::string> Arguments(const std::string& dxf) const;
};

// Converts `c.input` with the tool (the file the export describes is the
// converted one, or the input when it needs no conversion) and exports it
// into `folder`; returns the manifest entry of export_check.py. Fails the
// test when a run fails. With `refused`, the export is not run: the entry
// asks the check to confirm that the piece has no boundary.
nlohmann::json Prepare(const ExportCase& c, const std::string& folder,
                       bool refused = false);

// Runs export_check.py over `manifest` in `folder`. Returns true when it
// found no difference; `report` gets its output.
bool Check(const nlohmann::json& manifest, const std::string& folder,
           std::string* report);

// Whether ezdxf is there for Debian's python3, and LibreCAD and pdftoppm
// for the pictures.
bool HaveEzdxf();
bool HaveLibreCad();

}  // namespace tolvan::interchange::export_testing

#endif  // TOLVAN_TESTS_PIECES_EXPORT_TESTING_H_
