// `tolvan import --json`, run as a user runs it: the object it prints is
// valid by docs/tolvan.schema.json (python3-jsonschema), says what the
// human summary says (which stays, on standard error), and names every
// dropped item's file, line, entity and layer as the file itself holds
// them. On files ezdxf wrote (a piece block and its RUL, a nest, one DXF per
// size, curves), a style the export wrote, drawings built here, and
// failures, which print no object. POSIX only.
#include "import/import_json.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/tool_process.h"
#include "interchange/dxf_writer.h"
#include "interchange/interchange_testing.h"
#include "pieces/import_testing.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

namespace fs = std::filesystem;
using import_testing::Astm;
using import_testing::At;
using import_testing::Block;
using import_testing::Drawing;
using import_testing::Label;
using import_testing::Outline;
using interchange_testing::kPython;
using interchange_testing::RunProgram;
using Json = nlohmann::json;
using ::testing::HasSubstr;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using ToolRun = cli_testing::ToolResult;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first);
}

// A note as standard error says it: "FILE: line N: message".
std::string NoteText(const Json& note) {
  std::string text;
  if (!note["file"].is_null()) text = note["file"].get<std::string>() + ": ";
  if (!note["line"].is_null()) {
    text += "line " + std::to_string(note["line"].get<int>()) + ": ";
  }
  return text + note["message"].get<std::string>();
}

std::string Counted(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

class ImportJsonTest : public ::testing::Test {
 protected:
  ToolRun Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "import");
    cli_testing::ToolOptions options;
    options.cwd = dir_.path().string();
    return cli_testing::RunTool(args, options);
  }

  // Whether python3-jsonschema finds `text` a valid "import" object; true
  // when it is not installed.
  bool Valid(const std::string& text) const {
    const std::string path = dir_.Write("import.json", text);
    const interchange_testing::ChildRun check = RunProgram(
        {kPython, TOLVAN_VALIDATOR_PATH, TOLVAN_SCHEMA_PATH, "import", path});
    if (check.exit_code == 77) return true;
    EXPECT_EQ(check.exit_code, 0) << check.message;
    return check.exit_code == 0;
  }

  // Runs the import of `args` with --json and without: the object is
  // valid, the summary is the same in both runs (on standard error with
  // --json), and the object says what the summary and the messages say.
  // Returns the object (null on a failure already reported).
  Json Imported(const std::vector<std::string>& args) {
    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    const ToolRun plain = Run(args);
    const ToolRun run = Run(with_json);
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (run.exit_code != 0 || plain.exit_code != 0) return nullptr;
    EXPECT_TRUE(Valid(run.out)) << run.out;
    const Json json = Json::parse(run.out);

    // The summary: standard output without --json, standard error with it.
    std::vector<std::string> summary;
    std::vector<std::string> dropped;
    std::vector<std::string> warnings;
    for (const std::string& line : LinesOf(run.err)) {
      const std::string prefix = "tolvan import: ";
      EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
      const std::string said = line.substr(prefix.size());
      if (said.starts_with("dropped: ")) {
        dropped.push_back(said.substr(9));
      } else if (said.starts_with("warning: ")) {
        warnings.push_back(said.substr(9));
      } else {
        summary.push_back(said);
      }
    }
    EXPECT_EQ(summary, LinesOf(plain.out));

    // What the summary says, made from the object.
    std::vector<std::string> expected;
    std::vector<std::string> json_dropped;
    std::vector<std::string> json_warnings;
    const auto take = [&](const Json& holder) {
      for (const Json& note : holder["dropped"]) {
        json_dropped.push_back(NoteText(note));
      }
      for (const Json& note : holder["warnings"]) {
        json_warnings.push_back(NoteText(note));
      }
    };
    for (const Json& piece : json["pieces"]) {
      const std::string output = piece["output"];
      expected.push_back(
          piece["name"].get<std::string>() + ": from " +
          piece["read_from"].get<std::string>() + ": " +
          Counted(piece["lines"], "line") + ", " +
          Counted(piece["points"], "point") + " (" +
          std::to_string(piece["graded"].get<int>()) + " graded), " +
          Counted(static_cast<int>(piece["sizes"].size()), "size") +
          ", written to " + (output == "-" ? "standard output" : output));
      take(piece);
    }
    take(json);
    const Json& rounding = json["largest_rounding_error"];
    if (rounding.is_null()) {
      expected.push_back("every value on the unit grid (exact)");
    } else {
      std::ostringstream units;
      units << rounding["error"].get<double>();
      expected.push_back("largest rounding error: " + units.str() +
                         " units, at " +
                         rounding["message"].get<std::string>());
      // The run's largest is the largest of its pieces'.
      double largest = 0;
      for (const Json& piece : json["pieces"]) {
        if (!piece["largest_rounding_error"].is_null()) {
          largest = std::max(
              largest, piece["largest_rounding_error"]["error"].get<double>());
        }
      }
      EXPECT_EQ(largest, rounding["error"].get<double>());
    }
    if (json["curves"] != 0) {
      expected.push_back(Counted(json["curves"], "curve") +
                         " made chords within --tolerance " +
                         json["tolerance"].get<std::string>());
    }
    if (json["dropped_count"] != 0) {
      expected.push_back(
          "items dropped: " + std::to_string(json["dropped_count"].get<int>()) +
          " (listed on standard error)");
    }
    EXPECT_EQ(expected, summary);
    EXPECT_EQ(json["dropped_count"].get<std::size_t>(), dropped.size());
    std::sort(dropped.begin(), dropped.end());
    std::sort(json_dropped.begin(), json_dropped.end());
    EXPECT_EQ(json_dropped, dropped);
    std::sort(warnings.begin(), warnings.end());
    std::sort(json_warnings.begin(), json_warnings.end());
    EXPECT_EQ(json_warnings, warnings);
    CheckItemsAgainstTheirFiles(json);
    return json;
  }

  // Each note's line in its file holds what the note says: a DXF entity of
  // its kind and layer (group 0 with the kind, then group 8 with the
  // layer), or a RULE of the RUL.
  void CheckItemsAgainstTheirFiles(const Json& json) const {
    std::vector<Json> notes;
    for (const Json& piece : json["pieces"]) {
      notes.insert(notes.end(), piece["dropped"].begin(),
                   piece["dropped"].end());
      notes.insert(notes.end(), piece["warnings"].begin(),
                   piece["warnings"].end());
    }
    notes.insert(notes.end(), json["dropped"].begin(), json["dropped"].end());
    for (const Json& note : notes) {
      SCOPED_TRACE(note.dump());
      if (note["file"].is_null() || note["line"].is_null() ||
          note["entity"].is_null()) {
        continue;
      }
      const std::vector<std::string> lines = LinesOf(
          ReadFileBytes((dir_.path() / note["file"].get<std::string>())));
      const auto at = static_cast<std::size_t>(note["line"].get<int>());
      ASSERT_LE(at, lines.size());
      const std::string entity = note["entity"];
      if (entity == "RULE") {
        EXPECT_THAT(lines[at - 1], HasSubstr("RULE: DELTA"));
        continue;
      }
      if (entity == "VERTEX" || entity == "BLOCK") continue;
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(Trimmed(lines[at - 1]), "0");
      EXPECT_EQ(lines[at], entity);
      if (note["layer"].is_null()) continue;
      std::string layer;
      for (std::size_t i = at + 1; i + 1 < lines.size(); i += 2) {
        if (Trimmed(lines[i]) == "0") break;
        if (Trimmed(lines[i]) == "8") {
          layer = lines[i + 1];
          break;
        }
      }
      EXPECT_EQ(layer, note["layer"]);
    }
  }

  // Runs a case of import_ezdxf.py (or import_curves_ezdxf.py "write")
  // into `folder`; its inputs, relative to the test's folder.
  std::vector<std::string> Written(const std::vector<std::string>& script,
                                   const std::string& folder) const {
    fs::create_directories(dir_.path() / folder);
    std::vector<std::string> argv = {kPython};
    argv.insert(argv.end(), script.begin(), script.end());
    argv.push_back(dir_.Path(folder));
    const interchange_testing::ChildRun run = RunProgram(argv);
    EXPECT_TRUE(run.started && run.exit_code == 0) << run.message;
    std::vector<std::string> inputs;
    for (const std::string& file :
         LinesOf(ReadFileBytes(dir_.Path(folder + "/inputs.txt")))) {
      inputs.push_back(folder + "/" + file);
    }
    return inputs;
  }

  TempDir dir_;
};

std::string Script(const std::string& name) {
  return std::string(TOLVAN_PIECES_TEST_DIR) + "/" + name;
}

std::string DxfText(const DxfDocument& document) {
  std::string bytes;
  InterchangeError error;
  EXPECT_TRUE(WriteDxf(document, 2, &bytes, &error)) << error.ToString();
  return bytes;
}

// Files ezdxf wrote: each kind of source, with what its object must say.
TEST_F(ImportJsonTest, EzdxfFilesOfEachKindSayWhatTheSummarySays) {
  if (!interchange_testing::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string pieces = Script("import_ezdxf.py");
  const std::string curves = Script("import_curves_ezdxf.py");
  struct Case {
    std::string name;
    std::vector<std::string> script;
    std::vector<std::string> options;
    std::string kind;
    std::vector<std::string> sizes;
    std::string sample;
    std::string flavour;  // Empty: null.
    int rules_read;
    int shared_rules_split;
    int notches;
    int drill_holes;
    int curves;
    std::vector<std::string> dropped_kinds;  // The piece's, sorted.
  };
  const std::vector<Case> cases = {
      // ASTM's placement, a shared rule, a grain line dropped, a drill hole.
      {"astm",
       {pieces, "astm"},
       {"--units", "0.1mm"},
       "rul",
       {"36", "38", "40"},
       "38",
       "ASTM",
       5,
       1,
       0,
       1,
       0,
       {"layer_without_type"}},
      // Lines on layers without a line type in its size blocks.
      {"nest",
       {pieces, "nest"},
       {"--units", "0.1mm"},
       "nest",
       {"36", "38", "40"},
       "38",
       "AAMA",
       0,
       0,
       0,
       0,
       0,
       {"layer_without_type", "layer_without_type", "layer_without_type"}},
      {"per-size",
       {pieces, "per-size"},
       {"--units", "0.1mm", "--sizes", "36,38,40", "--sample-size", "38",
        "--dxf-units", "mm"},
       "per_size",
       {"36", "38", "40"},
       "38",
       "",
       0,
       0,
       0,
       0,
       0,
       {"text_not_read", "text_not_read", "text_not_read"}},
      // Bulges, an ARC, a CIRCLE, an ELLIPSE, splines, a notch and drill
      // holes in three sizes.
      {"curves",
       {curves, "write", "nest"},
       {"--units", "0.01mm", "--tolerance", "0.05mm"},
       "nest",
       {"36", "38", "40"},
       "38",
       "",
       0,
       0,
       1,
       2,
       8,
       {"no_curve", "no_curve", "no_curve"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = Written(c.script, c.name);
    const std::vector<std::string> inputs = args;
    args.insert(args.end(), {"-o", c.name + ".grd"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Json json = Imported(args);
    if (json.is_null()) continue;
    ASSERT_EQ(json["pieces"].size(), 1u);
    const Json& piece = json["pieces"][0];
    EXPECT_EQ(piece["output"], c.name + ".grd");
    EXPECT_EQ(piece["kind"], c.kind);
    EXPECT_EQ(piece["sizes"], c.sizes);
    EXPECT_EQ(piece["sample_size"], c.sample);
    if (c.flavour.empty()) {
      EXPECT_TRUE(piece["flavour"].is_null()) << piece["flavour"];
    } else {
      EXPECT_EQ(piece["flavour"], c.flavour);
    }
    EXPECT_EQ(piece["rules_read"], c.rules_read);
    EXPECT_EQ(piece["shared_rules_split"], c.shared_rules_split);
    EXPECT_EQ(piece["notches"], c.notches);
    EXPECT_EQ(piece["drill_holes"], c.drill_holes);
    EXPECT_EQ(piece["curves"]["count"], c.curves);
    EXPECT_EQ(piece["curves"]["tolerance"], c.curves > 0 ? "0.05mm" : "0.1mm");
    EXPECT_TRUE(piece["alignment"].is_null());
    std::vector<std::string> kinds;
    for (const Json& note : piece["dropped"]) kinds.push_back(note["kind"]);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, c.dropped_kinds);
    // The sources: the DXFs in the order given (one a size), the RUL.
    std::vector<std::string> dxfs;
    std::string rul;
    for (const std::string& input : inputs) {
      if (input.ends_with(".rul")) {
        rul = input;
      } else {
        dxfs.push_back(input);
      }
    }
    EXPECT_EQ(piece["dxfs"], dxfs);
    EXPECT_EQ(json["dxfs"], dxfs);
    if (rul.empty()) {
      EXPECT_TRUE(piece["rul"].is_null());
    } else {
      EXPECT_EQ(piece["rul"], rul);
    }
    EXPECT_EQ(piece["blocks"].size(), c.kind == "nest"       ? c.sizes.size()
                                      : c.kind == "per_size" ? dxfs.size()
                                                             : 1u);
  }
}

// A drawing built here with one item of each kind the import drops: every
// item is named with its file, line, entity and layer, those of no piece
// beside the pieces.
TEST_F(ImportJsonTest, DroppedItemsNameTheirFileLineEntityAndLayer) {
  const DxfBlock front =
      Block("FRONT",
            {{Outline("1", {At("0", "0"), At("10", "0"), At("10", "10")}, true),
              Label("1", At("1", "1"), "Piece Name: FRONT"),
              MakeLine("5", At("0", "0"), At("0", "1")),
              MakePoint("9", At("2", "2")), Label("15", At("3", "3"), "a note"),
              Label("1", At("4", "4"), "Quantity: 2")},
             Astm("1", "2", At("0", "0"), 1),
             // A grade point at no vertex.
             Astm("1", "2", At("5", "5"), 2)});
  dir_.Write("in.dxf",
             DxfText(Drawing({front}, {"Units: METRIC", "Hello there"})));
  dir_.Write("in.rul",
             "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 2\nSIZE LIST: 1 2\n"
             "SAMPLE SIZE: 1\nRULE: DELTA 1\n0,0\n0.05,0\nRULE: DELTA 2\n"
             "0,0\n1,0\nEND\n");
  const Json json =
      Imported({"in.dxf", "in.rul", "-o", "out.grd", "--units", "0.1mm"});
  ASSERT_FALSE(json.is_null());
  struct Item {
    std::string kind;
    std::string entity;
    std::string layer;  // Empty: null.
  };
  const auto items = [](const Json& notes) {
    std::vector<std::string> said;
    for (const Json& note : notes) {
      said.push_back(
          note["kind"].get<std::string>() + " " +
          note["entity"].get<std::string>() + " " +
          (note["layer"].is_null() ? "-" : note["layer"].get<std::string>()));
      EXPECT_EQ(note["file"], note["entity"] == "RULE" ? "in.rul" : "in.dxf");
    }
    std::sort(said.begin(), said.end());
    return said;
  };
  EXPECT_EQ(items(json["pieces"][0]["dropped"]),
            (std::vector<std::string>{
                "at_no_vertex TEXT 1", "layer_without_type LINE 5",
                "layer_without_type POINT 9", "quantity TEXT 1",
                "text_not_read TEXT 15"}));
  EXPECT_EQ(items(json["dropped"]),
            (std::vector<std::string>{"outside_pieces TEXT 1",
                                      "unused_rule RULE -"}));
  EXPECT_EQ(json["dropped_count"], 7);
  const Json& rounding = json["pieces"][0]["largest_rounding_error"];
  EXPECT_EQ(rounding["error"], 0.5);
  EXPECT_DOUBLE_EQ(rounding["error_length"].get<double>(), 0.05);
  EXPECT_EQ(rounding["value"], "0.05");
  EXPECT_EQ(rounding["size"], "2");
  EXPECT_EQ(rounding["rule"], 1);
  EXPECT_EQ(rounding["rounded"], 1);

  // --strict fails on them: no object, the exit code documented.
  const ToolRun strict = Run({"in.dxf", "in.rul", "-o", "out.grd", "--units",
                              "0.1mm", "--strict", "--json"});
  EXPECT_EQ(strict.exit_code, 6);
  EXPECT_EQ(strict.out, "");
  EXPECT_THAT(strict.err, HasSubstr("--strict: 7 of the input's items"));
}

// A style the export wrote, imported to a folder: one object with a piece
// each, each with its own grade file.
TEST_F(ImportJsonTest, AStyleOfSeveralPiecesGivesAPieceEach) {
  // The bodice and its back: the same piece under another name.
  const std::string front =
      ReadFileBytes(std::string(TOLVAN_EXAMPLES_DIR) + "/bodice_front.grd");
  dir_.Write("front.grd", front);
  dir_.Write("back.grd", "BODICE BACK         " + front.substr(20));
  cli_testing::ToolOptions options;
  options.cwd = dir_.path().string();
  const ToolRun exported =
      cli_testing::RunTool({"export", "front.grd", "back.grd", "-o",
                            "style.dxf", "--units", "0.1mm", "-q"},
                           options);
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  const Json json =
      Imported({"style.dxf", "style.rul", "-o", "pieces/", "--units", "0.1mm"});
  ASSERT_FALSE(json.is_null());
  ASSERT_EQ(json["pieces"].size(), 2u);
  for (const Json& piece : json["pieces"]) {
    SCOPED_TRACE(piece["name"]);
    const std::string output = piece["output"];
    EXPECT_EQ(output,
              "pieces/" + piece["blocks"][0].get<std::string>() + ".grd");
    EXPECT_TRUE(fs::exists(dir_.path() / output));
    EXPECT_EQ(piece["kind"], "rul");
    EXPECT_EQ(piece["rul"], "style.rul");
    EXPECT_EQ(piece["rules_read"], piece["graded"]);
    EXPECT_EQ(piece["dropped"].size(), 0u);
  }
  EXPECT_EQ(json["dropped_count"], 0);
}

// A grade file on standard output: the object goes to standard error,
// after the summary, as export's does after a DXF on a descriptor. Paths
// that are not UTF-8 come with their bytes.
TEST_F(ImportJsonTest, GoesToStandardErrorAfterAGradeFileOnStandardOutput) {
  const DxfBlock front =
      Block("FRONT",
            {{Outline("1", {At("0", "0"), At("10", "0"), At("10", "10")}, true),
              MakeLine("5", At("0", "0"), At("0", "1"))}});
  const std::string name = "fr\xff.dxf";
  dir_.Write(name, DxfText(Drawing({front})));
  const ToolRun run =
      Run({name, "-o", "-", "--units", "1mm", "--sizes", "M", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("FRONT"));
  const std::size_t brace = run.err.find("\n{\n");
  ASSERT_NE(brace, std::string::npos) << run.err;
  EXPECT_THAT(run.err.substr(0, brace),
              HasSubstr("written to standard output"));
  const std::string text = run.err.substr(brace + 1);
  EXPECT_TRUE(Valid(text));
  const Json json = Json::parse(text);
  EXPECT_EQ(json["dxfs_bytes"][0], "ZnL/LmR4Zg==");
  const Json& piece = json["pieces"][0];
  EXPECT_EQ(piece["output"], "-");
  EXPECT_EQ(piece["kind"], "one_size");
  EXPECT_EQ(piece["dxfs_bytes"][0], "ZnL/LmR4Zg==");
  EXPECT_EQ(piece["dropped"][0]["file_bytes"], "ZnL/LmR4Zg==");
  EXPECT_EQ(piece["dropped"][0]["entity"], "LINE");
  EXPECT_EQ(piece["dropped"][0]["layer"], "5");
}

// A failed import prints no object, as a failed export does, and exits
// with its documented code.
TEST_F(ImportJsonTest, AFailurePrintsNoObject) {
  dir_.Write("bad.dxf", "not a DXF\n");
  dir_.Write(
      "no_unit.dxf",
      DxfText(Drawing(
          {Block("A", {{Outline("1", {At("0", "0"), At("1", "0"), At("1", "1")},
                                true)}})},
          {})));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"no DXF", {"bad.dxf", "-o", "out.grd", "--units", "1mm"}, 5},
      {"no unit", {"no_unit.dxf", "-o", "out.grd", "--units", "1mm"}, 2},
      {"missing", {"missing.dxf", "-o", "out.grd", "--units", "1mm"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("tolvan import: error: "));
    EXPECT_FALSE(fs::exists(dir_.path() / "out.grd"));
  }
}

// The place kept for the shifts of sizes brought onto one origin, and
// names and sizes that are not UTF-8: the object as the schema has it.
TEST_F(ImportJsonTest, TheShiftsOfAlignedSizesAndTheirBytes) {
  ImportReport report;
  ImportedPiece piece;
  piece.name = "FR\xffNT";
  piece.kind = PieceSource::kPerSize;
  piece.dxfs = {"a.dxf", "b.dxf"};
  piece.blocks = {"FRONT", "FRONT"};
  piece.dxf_unit = "mm";
  piece.source_sizes = {"S\xe9", "M"};
  piece.size_names = {"S", "M"};
  piece.sample = 1;
  piece.aligned.option.reference = AlignReference::kBox;
  piece.aligned.unit = "mm";
  piece.aligned.sample = "M";
  piece.aligned.shifts = {
      {"S\xe9", *Decimal::Parse("-12.5"), *Decimal::Parse("3")},
      {"M", Decimal(), Decimal()}};
  report.pieces.push_back(piece);
  std::string why;
  const std::optional<FileUnit> unit = FileUnit::Parse("0.1mm", &why);
  ASSERT_TRUE(unit) << why;
  cli::ImportJsonRequest request;
  request.dxfs = piece.dxfs;
  request.outputs = {"out/FR_NT.grd"};
  request.unit = &*unit;
  request.tolerance = "0.1mm";
  const Json json = Json::parse(cli::Dump(cli::ImportJson(report, request), 2));
  EXPECT_TRUE(Valid(json.dump()));
  const Json& out = json["pieces"][0];
  EXPECT_EQ(out["name_bytes"], "RlL/TlQ=");
  EXPECT_EQ(out["source_sizes_bytes"][0], "U+k=");
  EXPECT_EQ(out["sample_size"], "M");
  EXPECT_EQ(out["alignment"]["reference"], "bbox");
  EXPECT_EQ(out["alignment"]["shifts"][0]["dx"], -12.5);
  EXPECT_EQ(out["alignment"]["shifts"][0]["size_bytes"], "U+k=");
  EXPECT_EQ(out["alignment"]["shifts"][0]["dy"], 3.0);
  EXPECT_EQ(out["alignment"]["shifts"][1]["size"], "M");
  EXPECT_EQ(out["alignment"]["unit"], "mm");
  EXPECT_EQ(out["alignment"]["sample_size"], "M");
}

}  // namespace
}  // namespace tolvan::interchange
