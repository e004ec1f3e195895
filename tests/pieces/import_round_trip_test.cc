// The import and the export checking each other. For a table of pieces X
// (the examples, the export tests' pieces, generated pieces, 100 sizes),
// in both flavours and every grading:
// - import(export(X)) drops nothing, loads with result 1 and converts with
//   1 or 2, and every point with a rule in the export sits, in every size,
//   exactly where the converted X puts it (a nest grades every vertex, at
//   the positions the export gave it);
// - where a conversion of import(export(X)) still changes something, the
//   change is named: a nest carries no turn points, so its conversion marks
//   corners "N" and nothing else; "G" lines exported to layer 8 come back
//   as "I" lines, whose ungraded ends a conversion grades; otherwise it
//   needs no conversion;
// - export(import(export(X))) gives export(X)'s DXF and RUL bytes, rule
//   numbers aside, when import(export(X)) needs no conversion.
// import_cli_test.cc does the same through the tool, SOURCE_DATE_EPOCH set.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interchange/dxf_reader.h"
#include "interchange/interchange_testing.h"
#include "interchange/rul_reader.h"
#include "load/loader.h"
#include "model/grade_file.h"
#include "model/run_state.h"
#include "output/plan.h"
#include "output/sink.h"
#include "pieces/import_testing.h"
#include "pieces/piece_export.h"
#include "pieces/piece_import.h"
#include "plugin/run.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using import_testing::ConversionResult;
using import_testing::ExportText;
using import_testing::FirstDifference;
using import_testing::Notes;
using import_testing::WithoutRuleNumbers;
using interchange_testing::ReadOrFail;
using interchange_testing::Unit;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

struct Exported {
  ExportFiles files;
  GradedPiece piece;  // What the export described: converted X, or X.
};

ExportOptions OptionsFor(RulFlavour flavour, Grading grading) {
  ExportOptions options;
  options.flavour = flavour;
  options.grading = grading;
  options.created = CreationStamp{"24-12-2026", "08:00"};
  options.fallback_name = "PIECE";
  options.grade_rule_table = "piece";
  options.author = "TOLVAN";
  options.product = "tolvan";
  options.version = "test";
  return options;
}

// The export of the grade file at `path` as `tolvan export` makes it.
std::optional<Exported> Export(const std::string& path, const FileUnit& unit,
                               const ExportOptions& options) {
  DescribedRun described = DescribeConversion(path.c_str());
  EXPECT_TRUE(described.described) << path << ": " << described.error;
  if (!described.described) return std::nullopt;
  PieceDocuments documents;
  ExportError error;
  EXPECT_TRUE(MapPiece(described.piece, unit, options, &documents, &error))
      << path << ": " << error.message;
  Exported exported;
  exported.piece = described.piece;
  std::string why;
  EXPECT_TRUE(WritePieceDocuments(documents, unit.system(), options.rul_layout,
                                  &exported.files, &why))
      << why;
  return exported;
}

// The grade file of the one piece of `files`, which must import with
// nothing dropped.
std::string Import(const ExportFiles& files, const ImportOptions& options) {
  const DxfDocument dxf = ReadOrFail(&ReadDxf, files.dxf);
  std::optional<RulTable> rul;
  ImportInput input;
  input.dxfs.push_back({"piece.dxf", &dxf});
  if (files.rul) {
    rul = ReadOrFail(&ReadRul, *files.rul);
    input.rul = RulSource{"piece.rul", &*rul};
  }
  ImportReport report;
  ImportPieces(input, options, &report);
  EXPECT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  EXPECT_EQ(Notes(report.dropped), "");
  EXPECT_EQ(report.largest_error, 0.0) << report.largest_error_at;
  if (report.pieces.size() != 1) {
    ADD_FAILURE() << report.pieces.size() << " pieces";
    return "";
  }
  return report.pieces.front().bytes;
}

// A graded vertex: its position in every size.
using Placed = std::vector<std::pair<int, int>>;

// The vertices of `piece` that carry a rule (every vertex with `all`), each
// with its positions, sorted.
std::vector<Placed> RuledVertices(const GradedPiece& piece, bool all) {
  std::vector<Placed> placed;
  for (std::size_t l = 0; l < piece.lines.size(); ++l) {
    const GradedLine& line = piece.lines[l];
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      if (!all && line.vertices[v].rule < 0) continue;
      Placed at;
      for (std::size_t s = 0; s < piece.size_count(); ++s) {
        const OutputPosition& p = piece.Position(l, v, s);
        at.emplace_back(p.x, p.y);
      }
      placed.push_back(std::move(at));
    }
  }
  std::sort(placed.begin(), placed.end());
  return placed;
}

// The file that the export of the grade file at `path` describes: the file
// `tolvan convert` makes of it, or the file itself when it needs no
// conversion.
std::string DescribedFile(const std::string& path) {
  std::string converted;
  StringSink sink(&converted, nullptr);
  RunRequest request;
  request.input_path = path.c_str();
  request.sink = &sink;
  const RunOutcome run = RunConversion(request);
  EXPECT_TRUE(run.result == 1 || run.result == 2) << path;
  return run.result == 1 ? converted : ReadFileBytes(path);
}

// How many attribute codes of `before` got an "N" in `after` when that is
// all that differs between the two grade files; -1 when anything else
// differs.
int MarksAdded(const std::string& before, const std::string& after) {
  if (before.size() != after.size()) return -1;
  int added = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    if (before[i] != ' ' || after[i] != 'N') return -1;
    ++added;
  }
  return added;
}

// `changes` (ConversionResult's words) without its "N lines closed".
std::string WithoutLinesClosed(const std::string& changes) {
  static const std::regex kClosed(R"((, )?[0-9]+ lines closed)");
  std::string rest = std::regex_replace(changes, kClosed, "");
  if (rest.starts_with(", ")) rest.erase(0, 2);
  return rest;
}

// The ungraded end points of the lines of type "G" of the file the export
// of `path` describes.
std::size_t UngradedGrainLineEnds(const std::string& path) {
  std::size_t ends = 0;
  for (const GradedLine& line : DescribeConversion(path.c_str()).piece.lines) {
    if (line.type != 'G' || line.vertices.empty()) continue;
    if (line.vertices.front().rule < 0) ++ends;
    if (line.vertices.size() > 1 && line.vertices.back().rule < 0) ++ends;
  }
  return ends;
}

// The piece the grade file `bytes` describes as it stands (as loaded).
GradedPiece AsLoaded(const std::string& bytes) {
  const TempDir dir;
  const std::string path = dir.Write("imported.grd", bytes);
  RunState run;
  run.Reset("");
  QRVGradeFile doc(path.c_str(), &run);
  EXPECT_EQ(LoadGradeFile(&doc), 1);
  const OutputPlan plan(doc, PlanMode::kAsLoaded);
  GradedPiece piece;
  std::string error;
  EXPECT_TRUE(DescribePiece(doc, plan, &piece, &error)) << error;
  return piece;
}

struct RoundTripCase {
  std::string name;
  std::string path;
  std::string unit = "0.1mm";
};

class ExportImportRoundTripTest : public ::testing::Test {
 protected:
  void Check(const RoundTripCase& c) {
    SCOPED_TRACE(c.name);
    const FileUnit unit = Unit(c.unit);
    // Grain lines ("G") go to layer 7 and come back from it (--layer G=7
    // both ways), except in the one variant with the layers as they come:
    // a "G" line exported to layer 8 then comes back as type "I", whose
    // ungraded end points a conversion promotes, the one change that
    // variant allows.
    struct Variant {
      RulFlavour flavour;
      Grading grading;
      bool grain_layer;
    };
    const std::vector<Variant> variants = {
        {RulFlavour::kAstm, Grading::kRul, true},
        {RulFlavour::kAama, Grading::kRul, true},
        {RulFlavour::kAstm, Grading::kNest, true},
        {RulFlavour::kAstm, Grading::kBoth, true},
        {RulFlavour::kAama, Grading::kBoth, true},
        {RulFlavour::kAstm, Grading::kRul, false},
    };
    for (const auto& [flavour, grading, grain_layer] : variants) {
      SCOPED_TRACE((flavour == RulFlavour::kAstm ? "astm " : "aama ") +
                   std::string(grading == Grading::kRul    ? "rul"
                               : grading == Grading::kNest ? "nest"
                                                           : "both") +
                   (grain_layer ? ", G=7" : ""));
      ExportOptions options = OptionsFor(flavour, grading);
      ImportOptions import_options(unit);
      if (grain_layer) {
        options.line_layers = {{'G', 7}};
        import_options.layer_types = {{7, 'G'}};
      }
      // A piece of no base size is exported with its first size as the
      // sample.
      if (!DescribeConversion(c.path.c_str()).piece.base_size) {
        options.sample_size = "#1";
      }
      const std::optional<Exported> first = Export(c.path, unit, options);
      if (!first) return;
      const std::string imported = Import(first->files, import_options);
      if (HasFailure()) return;

      // Every point with a rule where the converted X puts it. A nest
      // grades every vertex, at the positions the export gave each.
      const bool nest = grading == Grading::kNest;
      const GradedPiece loaded = AsLoaded(imported);
      const std::vector<Placed> graded = RuledVertices(loaded, false);
      const std::vector<Placed> source = RuledVertices(first->piece, nest);
      EXPECT_EQ(graded, source);

      // What a conversion of the import changes, named. It moves no graded
      // point: each sits where it did.
      std::string changes;
      const int result = ConversionResult(imported, &changes);
      const std::string path = dir_.Write("imported.grd", imported);
      const std::vector<Placed> converted =
          RuledVertices(DescribeConversion(path.c_str()).piece, false);
      EXPECT_TRUE(std::includes(converted.begin(), converted.end(),
                                graded.begin(), graded.end()));
      if (nest) {
        // A nest carries no turn points, so the conversion marks the
        // corners with "N" and, finding no graded point marked "N" to start
        // the boundary at, turns it round once to where it was (result 1).
        // No other byte of the file changes.
        EXPECT_EQ(result, 1);
        EXPECT_THAT(changes,
                    ::testing::MatchesRegex("([0-9]+ corners marked)?"));
        EXPECT_EQ(changes.empty() ? "0 corners marked" : changes,
                  std::to_string(MarksAdded(imported, DescribedFile(path))) +
                      " corners marked");
        continue;
      }
      // Without G=7, lines of type "G" go to layer 8 and come back as lines
      // of type "I", whose ungraded end points a conversion grades (as it
      // grades the ends of every line but a grain line): that is the one
      // change, points graded that were not. Otherwise the import needs no
      // conversion.
      const std::size_t promoted =
          grain_layer ? 0 : UngradedGrainLineEnds(c.path);
      EXPECT_EQ(result, promoted > 0 ? 1 : 2) << changes;
      EXPECT_EQ(converted.size() > graded.size(), promoted > 0);
      // The passes that count what they would do, had the file to be
      // written, count what they count on the described file, but for the
      // closed lines of a type other than blank: the import closes those
      // with a copy of their first point, as the conversion does. (For a
      // piece of no base size the import's base is the sample size, where
      // the passes that measure distances and angles see other positions.)
      if (first->piece.base_size && promoted == 0) {
        std::string described_changes;
        ConversionResult(DescribedFile(c.path), &described_changes);
        EXPECT_EQ(changes, WithoutLinesClosed(described_changes));
      }
      if (result != 2) continue;
      const std::optional<Exported> second = Export(path, unit, options);
      if (!second) return;
      // A nest's ungraded vertices sit where the display rule puts them
      // between graded ones, computed from the base positions: the import's
      // base is the sample size, which for a piece of no base size is not
      // X's, so there those positions may differ by a unit.
      const bool same_base = first->piece.base_size.has_value();
      const ExportText before =
          WithoutRuleNumbers(first->files.dxf, first->files.rul.value_or(""));
      const ExportText after =
          WithoutRuleNumbers(second->files.dxf, second->files.rul.value_or(""));
      if (grading == Grading::kRul || same_base) {
        EXPECT_EQ(FirstDifference(after.dxf, before.dxf), "");
      }
      EXPECT_EQ(second->files.rul.has_value(), first->files.rul.has_value());
      EXPECT_EQ(FirstDifference(after.rul, before.rul), "");
    }
  }
  TempDir dir_;
};

std::string Example(const std::string& name) {
  return std::string(TOLVAN_EXAMPLES_DIR) + "/" + name;
}
std::string ExportPiece(const std::string& name) {
  return std::string(TOLVAN_PIECES_TEST_DIR) + "/export_pieces/" + name;
}

TEST_F(ExportImportRoundTripTest, TheExamplesAndTheExportsPieces) {
  for (const RoundTripCase& c : std::vector<RoundTripCase>{
           {"bodice_front", Example("bodice_front.grd"), "0.1mm"},
           {"pocket_one_size", Example("pocket_one_size.grd"), "0.1mm"},
           {"as_loaded", ExportPiece("as_loaded.grd"), "0.1mm"},
           {"internal_lines", ExportPiece("internal_lines.grd"), "0.1mm"},
           {"one_size", ExportPiece("one_size.grd"), "0.1mm"},
           {"odd_texts", ExportPiece("odd_texts.grd"), "0.1mm"},
           {"bodice_front in inches", Example("bodice_front.grd"), "0.001in"},
       }) {
    Check(c);
  }
}

TEST_F(ExportImportRoundTripTest, NotchesAndDrillHolesComeBackAsPoints) {
  // Made by the import from a drawing: a notch (POINT on layer 4) on the
  // boundary and a drill hole (POINT on 13), lines of one point of types N
  // and D.
  using import_testing::At;
  const DxfDocument drawing =
      import_testing::Reread(import_testing::Drawing({import_testing::Block(
          "NOTCHED",
          {{import_testing::Outline(
                "1", {At("0", "0"), At("100", "0"), At("100", "80")}, true),
            import_testing::Mark("4", At("50", "0")),
            import_testing::Mark("13", At("60", "30")),
            import_testing::Label("1", At("30", "30"), "Piece Name: NOTCHED"),
            import_testing::Label("1", At("30", "25"), "Size: 38")}})}));
  const ImportReport report = import_testing::Import(
      {drawing}, std::nullopt, import_testing::Options("0.1mm"));
  ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
  const std::string path = dir_.Write(
      "notched.grd",
      DescribedFile(dir_.Write("imported.grd", report.pieces.at(0).bytes)));
  Check({"notched", path});
  // The export writes them back as POINTs on their layers.
  const std::optional<Exported> exported =
      Export(path, Unit("0.1mm"), OptionsFor(RulFlavour::kAstm, Grading::kRul));
  ASSERT_TRUE(exported);
  const DxfDocument dxf = ReadOrFail(&ReadDxf, exported->files.dxf);
  std::vector<std::string> point_layers;
  for (const DxfEntity& entity : dxf.FindBlock("NOTCHED")->entities) {
    if (entity.kind() == "POINT") point_layers.push_back(entity.layer);
  }
  EXPECT_NE(std::find(point_layers.begin(), point_layers.end(), "4"),
            point_layers.end());
  EXPECT_NE(std::find(point_layers.begin(), point_layers.end(), "13"),
            point_layers.end());
}

TEST_F(ExportImportRoundTripTest, GeneratedPieces) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    testing_support::PieceOptions options;
    options.seed = seed;
    options.lines = 1 + static_cast<int>(seed % 4);
    options.points_per_line = 6 + static_cast<int>(seed * 3 % 20);
    options.sizes = seed == 8 ? 100 : 2 + static_cast<int>(seed % 6);
    options.alphanumeric = seed % 3 == 0;
    // The first line is a closed boundary of blank type.
    options.cycle_line_kinds = true;
    options.line_types = " AG";
    options.closures = {2, 2, 1};
    options.corners = seed % 2 == 0;
    const std::string path =
        dir_.Write("generated_" + std::to_string(seed) + ".grd",
                   testing_support::GeneratePiece(options));
    Check({"generated " + std::to_string(seed), path, "0.1mm"});
  }
}

}  // namespace
}  // namespace tolvan::interchange
