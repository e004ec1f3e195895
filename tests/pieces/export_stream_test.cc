// The export as the tool writes it, PieceExporter streaming into sinks,
// against MapPiece's documents written by WritePieceDocuments: the same
// refusals with the same reasons, the same warnings and summary, the very
// same bytes, for the example pieces, the export tests' pieces and a large
// generated piece, in every flavour, grading and layout; and the blocks it
// hands on stay small whatever the file's size.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_testing.h"
#include "interchange/interchange_testing.h"
#include "pieces/piece_export.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::Unit;

using export_testing::ExamplePath;
using export_testing::PiecePath;
using testing_support::TempDir;

// What a sink was handed.
struct Received {
  std::string bytes;
  std::size_t blocks = 0;
  std::size_t largest = 0;
};

BlockSink Into(Received* received) {
  return [received](std::string_view block) {
    received->bytes.append(block);
    ++received->blocks;
    received->largest = std::max(received->largest, block.size());
    return true;
  };
}

// Exports `piece` both ways and compares; returns the DXF's blocks.
Received ExpectSameExport(const GradedPiece& piece, const std::string& unit,
                          const ExportOptions& options,
                          const std::string& what) {
  const FileUnit file_unit = Unit(unit);
  PieceDocuments documents;
  ExportError map_error;
  const bool mapped =
      MapPiece(piece, file_unit, options, &documents, &map_error);
  PieceExporter exporter(piece, file_unit, options);
  ExportError error;
  const bool planned = exporter.Plan(&error);
  EXPECT_EQ(planned, mapped) << what;
  Received dxf;
  if (!planned || !mapped) {
    EXPECT_EQ(error.message, map_error.message) << what;
    EXPECT_EQ(error.option, map_error.option) << what;
    return dxf;
  }
  ExportFiles files;
  std::string why;
  EXPECT_TRUE(WritePieceDocuments(documents, file_unit.system(),
                                  options.rul_layout, &files, &why))
      << what << ": " << why;
  EXPECT_EQ(exporter.warnings(), documents.warnings) << what;
  EXPECT_EQ(exporter.sample_size(), documents.sample_size) << what;
  EXPECT_EQ(exporter.rules(), documents.rules) << what;
  EXPECT_EQ(exporter.has_rul(), documents.rul.has_value()) << what;
  EXPECT_TRUE(exporter.WriteDxf(Into(&dxf), &why)) << what << ": " << why;
  EXPECT_TRUE(dxf.bytes == files.dxf) << what << ": the DXF differs";
  if (files.rul) {
    Received rul;
    EXPECT_TRUE(exporter.WriteRul(Into(&rul), &why)) << what << ": " << why;
    EXPECT_TRUE(rul.bytes == *files.rul) << what << ": the RUL differs";
    EXPECT_LE(rul.largest, 2 * kBlockBytes) << what;
  } else {
    EXPECT_FALSE(exporter.WriteRul(Into(&dxf), &why)) << what;
  }
  EXPECT_LE(dxf.largest, 2 * kBlockBytes) << what;
  return dxf;
}

struct Variant {
  const char* name;
  const char* unit;
  RulFlavour flavour;
  Grading grading;
  bool grade_all;
  bool dxf_header;
  RulPairLayout layout;
  const char* sample_size;
};

const Variant kVariants[] = {
    {"astm rul", "0.1mm", RulFlavour::kAstm, Grading::kRul, false, false,
     RulPairLayout::kOnePerLine, ""},
    {"aama both, all graded", "0.001in", RulFlavour::kAama, Grading::kBoth,
     true, true, RulPairLayout::kOnRuleLine, ""},
    {"astm nest, header", "1cm", RulFlavour::kAstm, Grading::kNest, false, true,
     RulPairLayout::kNextLine, ""},
    {"aama rul, last size", "0.01in", RulFlavour::kAama, Grading::kRul, true,
     false, RulPairLayout::kNextLine, "#2"},
    {"many digits", "0.123456789mm", RulFlavour::kAstm, Grading::kBoth, false,
     false, RulPairLayout::kOnePerLine, "#1"},
};

ExportOptions OptionsOf(const Variant& variant) {
  ExportOptions options;
  options.flavour = variant.flavour;
  options.grading = variant.grading;
  options.grade_all = variant.grade_all;
  options.dxf_header = variant.dxf_header;
  options.rul_layout = variant.layout;
  options.sample_size = variant.sample_size;
  options.line_layers = {{'G', 7}, {'I', 14}};
  options.created = CreationStampUtc(1700000000);
  options.fallback_name = "fallback";
  options.grade_rule_table = "table";
  options.author = "TOLVAN";
  options.product = "tolvan";
  options.version = "1.0.0";
  return options;
}

TEST(PieceExporterTest, WritesWhatTheDocumentsWriteForEveryPiece) {
  const std::vector<std::string> inputs = {
      ExamplePath("bodice_front.grd"), ExamplePath("pocket_one_size.grd"),
      ExamplePath("style_line.grd"),   PiecePath("as_loaded.grd"),
      PiecePath("internal_lines.grd"), PiecePath("odd_texts.grd"),
      PiecePath("one_size.grd")};
  for (const std::string& input : inputs) {
    const DescribedRun run = DescribeConversion(input.c_str());
    ASSERT_TRUE(run.described) << input << ": " << run.error;
    for (const Variant& variant : kVariants) {
      ExpectSameExport(run.piece, variant.unit, OptionsOf(variant),
                       input + ", " + variant.name);
    }
  }
}

// A piece far larger than a block, with coordinates long enough that the
// unit of nine digits makes some numbers too long: every number is then
// checked, and the first too long named as MapPiece names it.
TEST(PieceExporterTest, StreamsALargePieceInSmallBlocks) {
  TempDir dir;
  testing_support::PieceOptions generated;
  generated.seed = 5;
  generated.lines = 6;
  generated.total_points = 3000;
  generated.sizes = 40;
  const std::string input =
      dir.Write("large.grd", testing_support::GeneratePiece(generated));
  const DescribedRun run = DescribeConversion(input.c_str());
  ASSERT_TRUE(run.described) << run.error;
  for (const Variant& variant : kVariants) {
    ExportOptions options = OptionsOf(variant);
    options.sample_size = "#3";
    const Received dxf =
        ExpectSameExport(run.piece, variant.unit, options,
                         std::string("large, ") + variant.name);
    if (variant.grading != Grading::kRul && !dxf.bytes.empty()) {
      EXPECT_GT(dxf.blocks, 10u) << variant.name;
    }
  }
  // One position far out, in the last size: a delta of every grading and a
  // vertex of the nest's last block get too many digits.
  GradedPiece far = run.piece;
  far.lines.back().positions.back() = {1999999999, -1999999999};
  for (const Variant& variant : kVariants) {
    ExportOptions options = OptionsOf(variant);
    options.sample_size = "#3";
    ExpectSameExport(far, "0.123456789mm", options,
                     std::string("far, ") + variant.name);
    const FileUnit unit = Unit("0.123456789mm");  // Outlives the exporter.
    PieceExporter exporter(far, unit, options);
    ExportError error;
    EXPECT_FALSE(exporter.Plan(&error)) << variant.name;
    EXPECT_NE(error.message.find("significant digits"), std::string::npos)
        << error.message;
  }
}

TEST(PieceExporterTest, StopsAtASinkThatRefusesABlock) {
  const DescribedRun run =
      DescribeConversion(ExamplePath("bodice_front.grd").c_str());
  ASSERT_TRUE(run.described) << run.error;
  const FileUnit unit = Unit("0.1mm");
  const ExportOptions options = OptionsOf(kVariants[1]);
  PieceExporter exporter(run.piece, unit, options);
  ExportError error;
  ASSERT_TRUE(exporter.Plan(&error)) << error.message;
  int calls = 0;
  const BlockSink refusing = [&calls](std::string_view) {
    ++calls;
    return false;
  };
  std::string why;
  EXPECT_FALSE(exporter.WriteDxf(refusing, &why));
  EXPECT_FALSE(exporter.WriteRul(refusing, &why));
  EXPECT_EQ(calls, 2);  // One block each, then nothing more.

  PieceExporter unplanned(run.piece, unit, options);
  EXPECT_FALSE(unplanned.WriteDxf(refusing, &why));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tolvan::interchange
