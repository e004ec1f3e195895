/*
 * Drives the built tool and the Python checker as child processes that exchange files in one
 * folder given by the caller. A case becomes a command line in Arguments; Prepare runs the
 * conversions and the export with it and describes the resulting files as a JSON entry; Check
 * hands the collected entries to export_check.py. Prepare must therefore have run for each case,
 * in the same test, before Check reads the files its entries name. A failed run is recorded with
 * EXPECT, so an entry still comes back and the remaining cases go on.
 */
#include "pieces/export_testing.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "interchange/interchange_testing.h"

namespace tolvan::interchange::export_testing {
namespace {

namespace fs = std::filesystem;
using interchange_testing::kPython;
using interchange_testing::RunProgram;
using testing_support::ReadFileBytes;

// A file of this folder.
std::string FolderPath(const std::string& name) {
  return std::string(TOLVAN_PIECES_TEST_DIR) + "/" + name;
}

}  // namespace

// The stream files have fixed names, so the next run in the same folder overwrites them; that is
// why their contents are read into the result before returning. Two runs at the same time need two
// folders.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& folder,
                const std::string& stdin_path,
                const std::vector<std::string>& env) {
  const std::string out = (fs::path(folder) / "stdout").string();
  const std::string err = (fs::path(folder) / "stderr").string();
  // The shell opens this after its cd, so a relative stdin_path is looked up in `folder`, not in
  // the test's own directory.
  const std::string in =
      stdin_path.empty() ? (fs::path(folder) / "stdin").string() : stdin_path;
  if (stdin_path.empty()) testing_support::WriteFileBytes(in, "");
  // The shell only changes folder and redirects the streams: the arguments
  // reach the tool as positional parameters, unparsed.
  std::vector<std::string> argv = {
      "sh",
      "-c",
      "cd \"$1\" && in=$2 out=$3 err=$4 && shift 4 && "
      "exec \"$@\" <\"$in\" >\"$out\" 2>\"$err\"",
      "sh",
      folder,
      in,
      out,
      err,
      "env"};
  // After `shift 4` the remaining parameters start at "env", which takes each NAME=value up to the
  // first word without '=' as a setting and runs the rest. The entries must therefore precede the
  // tool's path; with none, env simply runs the tool.
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(TOLVAN_TOOL_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  const interchange_testing::ChildRun child = RunProgram(argv);
  EXPECT_TRUE(child.started) << child.message;
  return {child.exit_code, ReadFileBytes(out), ReadFileBytes(err)};
}

std::string ExamplePath(const std::string& name) {
  return std::string(TOLVAN_EXAMPLES_DIR) + "/" + name;
}

std::string PiecePath(const std::string& name) {
  return FolderPath("export_pieces/" + name);
}

std::vector<std::string> ExportCase::Arguments(const std::string& dxf) const {
  std::vector<std::string> args = {"export", input};
  args.insert(args.end(), more_inputs.begin(), more_inputs.end());
  args.insert(args.end(), {"-o", dxf, "--units", unit, "--flavour", flavour,
                           "--grading", grading});
  // --rules file runs say their warning, which the check compares with
  // what a receiver's interpolation gives.
  if (rules != "file") args.push_back("-q");
  // An empty `rules` adds neither option, only -q; "grade-all" adds -q and --grade-all; "file"
  // adds --rules file and leaves -q out.
  if (rules == "file") args.insert(args.end(), {"--rules", "file"});
  if (rules == "grade-all") args.push_back("--grade-all");
  if (!sample_size.empty())
    args.insert(args.end(), {"--sample-size", sample_size});
  if (!boundary.empty()) args.insert(args.end(), {"--boundary", boundary});
  // The type is a char, so it is made a string of one character before the '=' is appended: {'G',
  // 7} gives "--layer G=7". The map yields the types in sorted order.
  for (const auto& [type, layer] : layers) {
    args.insert(args.end(), {"--layer", std::string(1, type) + "=" +
                                            std::to_string(layer)});
  }
  if (!rul_layout.empty())
    args.insert(args.end(), {"--rul-layout", rul_layout});
  if (dxf_header) args.push_back("--dxf-header");
  return args;
}

nlohmann::json Prepare(const ExportCase& c, const std::string& folder,
                       bool refused) {
  // Names the files of the case, so cases sharing a folder need different names: "pocket" gives
  // pocket.converted.grd, pocket.dxf and pocket.rul.
  const fs::path base = fs::path(folder) / c.name;
  const std::string converted = base.string() + ".converted.grd";
  const std::string dxf = base.string() + ".dxf";
  const ToolRun convert =
      RunTool({"convert", "-q", c.input, converted}, folder);
  std::string stderr_text;
  EXPECT_EQ(convert.exit_code, 0) << c.name << ": " << convert.err;
  if (!refused) {
    const ToolRun run = RunTool(c.Arguments(dxf), folder);
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    stderr_text = run.err;
  }
  // A JSON null tells the checker that a value does not apply: no RUL for a nest, no size count
  // when `sizes` is 0. Whether the conversion left a file decides which grade file is the
  // reference.
  nlohmann::json entry = {
      {"name", c.name},
      {"dxf", dxf},
      {"rul", c.grading == "nest" ? nlohmann::json()
                                  : nlohmann::json(base.string() + ".rul")},
      {"grd", fs::exists(converted) ? converted : c.input},
      {"unit", c.unit},
      {"flavour", c.flavour},
      {"grading", c.grading},
      {"grade_all", c.rules != "file"},
      {"stderr", stderr_text},
      {"render", c.render},
      {"sizes", c.sizes > 0 ? nlohmann::json(c.sizes) : nlohmann::json()},
      {"refused", refused},
  };
  if (!c.more_inputs.empty()) {
    // Each piece converted as the export describes it.
    nlohmann::json grds = nlohmann::json::array({entry["grd"]});
    // Pieces are numbered from 1 with `input` as the first, so more_inputs[0] is written to
    // ".piece2.grd". The order in `grds` stays that of the command line.
    for (std::size_t i = 0; i < c.more_inputs.size(); ++i) {
      const std::string piece =
          base.string() + ".piece" + std::to_string(i + 2) + ".grd";
      const ToolRun run =
          RunTool({"convert", "-q", c.more_inputs[i], piece}, folder);
      EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
      grds.push_back(fs::exists(piece) ? piece : c.more_inputs[i]);
    }
    entry["grds"] = grds;
  }
  entry["sample"] =
      c.sample_index > 0 ? nlohmann::json(c.sample_index) : nlohmann::json();
  entry["boundary"] =
      c.boundary.empty() ? nlohmann::json() : nlohmann::json(c.boundary);
  // Starts as an object so that a case without layers is written as {} and not as null.
  nlohmann::json layers = nlohmann::json::object();
  for (const auto& [type, layer] : c.layers) {
    layers[std::string(1, type)] = layer;
  }
  entry["layers"] = layers;
  return entry;
}

bool Check(const nlohmann::json& manifest, const std::string& folder,
           std::string* report) {
  const std::string path = (fs::path(folder) / "manifest.json").string();
  const std::string out = (fs::path(folder) / "check.txt").string();
  testing_support::WriteFileBytes(path, manifest.dump(1));
  const interchange_testing::ChildRun run =
      RunProgram({kPython, FolderPath("export_check.py"), path, out});
  *report = fs::exists(out) ? ReadFileBytes(out) : run.message;
  return run.started && run.exit_code == 0;
}

bool HaveEzdxf() { return interchange_testing::HaveEzdxf(); }

// Looks for the programs once per process and keeps the answer; both must be on the PATH.
bool HaveLibreCad() {
  static const bool have =
      RunProgram({"sh", "-c",
                  "command -v librecad >/dev/null && command -v pdftoppm "
                  ">/dev/null"})
          .exit_code == 0;
  return have;
}

}  // namespace tolvan::interchange::export_testing
