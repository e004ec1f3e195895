// Exports read back by readers none of us wrote: every size of every piece
// of a table rebuilt from the DXF (ezdxf) and the RUL, and from every block
// of a nest, compared exactly with what the converted file holds
// (export_check.py); LibreCAD's pictures of an export and of a nest.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pieces/export_testing.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using export_testing::ExamplePath;
using export_testing::ExportCase;
using export_testing::PiecePath;
using testing_support::TempDir;

class ExportReadbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!export_testing::HaveEzdxf()) {
      GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3 "
                      "(python3-ezdxf)";
    }
  }
  // Exports every case and checks them all in one run of the checker.
  void ExpectExact(const std::vector<ExportCase>& cases) {
    nlohmann::json manifest = nlohmann::json::array();
    for (const ExportCase& c : cases) {
      manifest.push_back(export_testing::Prepare(c, dir_.path().string()));
    }
    std::string report;
    EXPECT_TRUE(export_testing::Check(manifest, dir_.path().string(), &report))
        << report;
  }
  TempDir dir_;
};

ExportCase Case(std::string name, std::string input) {
  ExportCase c;
  c.name = std::move(name);
  c.input = std::move(input);
  return c;
}

TEST_F(ExportReadbackTest, EverySizeOfEveryPieceIsExact) {
  std::vector<ExportCase> cases;
  const std::string bodice = ExamplePath("bodice_front.grd");
  const std::string pocket = ExamplePath("pocket_one_size.grd");
  cases.push_back(Case("bodice", bodice));
  {
    // Only the file's rules: the warning's estimate of a receiver's
    // interpolation is checked against ezdxf's reading.
    ExportCase c = Case("bodice_file_rules", bodice);
    c.rules = "file";
    cases.push_back(c);
  }
  {
    ExportCase c = Case("bodice_aama_both_all", bodice);
    c.flavour = "aama";
    c.grading = "both";
    c.rules = "grade-all";
    cases.push_back(c);
  }
  {
    // Another sample size than the base, in inches.
    ExportCase c = Case("bodice_nest_42_inches", bodice);
    c.grading = "nest";
    c.unit = "0.001in";
    c.sample_size = "42";
    c.sample_index = 5;
    cases.push_back(c);
  }
  {
    ExportCase c = Case("bodice_40_cm_grain", bodice);
    c.unit = "0.01cm";
    c.sample_size = "#4";
    c.sample_index = 4;
    c.layers = {{'G', 7}};
    c.rul_layout = "rule-line";
    c.rules = "file";
    cases.push_back(c);
  }
  {
    // One size: exported as one, without the conversion's copy.
    ExportCase c = Case("pocket", pocket);
    c.sizes = 1;
    c.unit = "1mm";
    c.rul_layout = "next-line";
    cases.push_back(c);
  }
  {
    ExportCase c = Case("pocket_aama_both", pocket);
    c.sizes = 1;
    c.flavour = "aama";
    c.grading = "both";
    c.dxf_header = true;
    cases.push_back(c);
  }
  {
    // Needs no conversion: described as loaded, rules renumbered.
    ExportCase c = Case("as_loaded_all", PiecePath("as_loaded.grd"));
    c.grading = "both";
    cases.push_back(c);
  }
  {
    ExportCase c = Case("one_size_aama", PiecePath("one_size.grd"));
    c.sizes = 1;
    c.flavour = "aama";
    c.unit = "0.01in";
    cases.push_back(c);
  }
  {
    // Internal lines and a grain line; no size is at the base.
    ExportCase c = Case("lining", PiecePath("internal_lines.grd"));
    c.sample_size = "38";
    c.sample_index = 3;
    c.grading = "both";
    c.layers = {{'G', 7}, {'I', 14}, {'C', 11}};
    cases.push_back(c);
  }
  {
    ExportCase c =
        Case("lining_cutout_boundary", PiecePath("internal_lines.grd"));
    c.sample_size = "#1";
    c.sample_index = 1;
    c.boundary = "C";
    c.flavour = "aama";
    c.rules = "file";
    cases.push_back(c);
  }
  {
    // Mirrored: its Mirror: text on the annotation layer.
    std::string mirrored = testing_support::ReadFileBytes(bodice);
    mirrored.replace(60, 10, "MIRRORED  ");
    ExportCase c = Case("mirrored", dir_.Write("mirrored.grd", mirrored));
    c.grading = "both";
    c.dxf_header = true;
    cases.push_back(c);
  }
  {
    ExportCase c = Case("odd_texts", PiecePath("odd_texts.grd"));
    c.grading = "both";
    cases.push_back(c);
  }
  {
    // A generated piece of 100 sizes, in which no size is at the base.
    testing_support::PieceOptions options;
    options.seed = 16;
    options.sizes = 100;
    options.lines = 4;
    options.points_per_line = 12;
    options.cycle_line_kinds = true;
    options.line_types = " GA";
    options.closures = {2, 1, 2};
    options.coordinate_range = 20000;
    const std::string path =
        dir_.Write("generated.grd", testing_support::GeneratePiece(options));
    ExportCase c = Case("generated_100", path);
    c.sample_size = "#37";
    c.sample_index = 37;
    c.grading = "both";
    cases.push_back(c);
    ExportCase rul = Case("generated_100_rul", path);
    rul.sample_size = "#100";
    rul.sample_index = 100;
    rul.flavour = "aama";
    rul.rules = "file";
    cases.push_back(rul);
  }
  ExpectExact(cases);
}

// A style: several pieces in one DXF and RUL, every size of every piece
// rebuilt from the geometry and the RUL and from every nest block, the
// rules unique across the file.
TEST_F(ExportReadbackTest, EverySizeOfEveryPieceOfAStyleIsExact) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  std::string back = testing_support::ReadFileBytes(bodice);
  back.replace(0, 12, "BODICE BACK ");
  const std::string back_path = dir_.Write("back.grd", back);
  std::vector<ExportCase> cases;
  {
    // The front twice: its second block is made unique.
    ExportCase c = Case("style_bodice", bodice);
    c.more_inputs = {back_path, bodice};
    c.grading = "both";
    cases.push_back(c);
  }
  {
    // Generated pieces of one size table, no size at the base.
    std::vector<std::string> paths;
    for (const std::uint64_t seed : {21u, 22u, 23u}) {
      testing_support::PieceOptions options;
      options.seed = seed;
      options.sizes = 8;
      options.lines = 3;
      options.points_per_line = 9;
      options.cycle_line_kinds = true;
      options.line_types = " GA";
      options.closures = {2, 1, 2};
      paths.push_back(dir_.Write("g" + std::to_string(seed) + ".grd",
                                 testing_support::GeneratePiece(options)));
    }
    ExportCase c = Case("style_generated", paths[0]);
    c.more_inputs = {paths[1], paths[2]};
    c.sample_size = "#3";
    c.sample_index = 3;
    c.flavour = "aama";
    c.grading = "both";
    c.unit = "0.001in";
    cases.push_back(c);
    ExportCase nest = c;
    nest.name = "style_generated_nest";
    nest.grading = "nest";
    nest.render = export_testing::HaveLibreCad();
    cases.push_back(nest);
  }
  ExpectExact(cases);
}

TEST_F(ExportReadbackTest, LibreCadDrawsTheExportAndTheNest) {
  if (!export_testing::HaveLibreCad()) {
    GTEST_SKIP() << "librecad or pdftoppm (poppler-utils) is not installed";
  }
  ExportCase rul = Case("drawn", ExamplePath("bodice_front.grd"));
  rul.render = true;
  ExportCase nest = Case("drawn_nest", ExamplePath("bodice_front.grd"));
  nest.grading = "nest";
  nest.render = true;
  ExportCase aama = Case("drawn_aama", PiecePath("internal_lines.grd"));
  aama.flavour = "aama";
  aama.grading = "both";
  aama.sample_size = "36";
  aama.sample_index = 2;
  aama.render = true;
  ExpectExact({rul, nest, aama});
}

}  // namespace
}  // namespace tolvan::interchange
