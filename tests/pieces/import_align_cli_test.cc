// `tolvan import --align`, run as a user runs it: the summary's lines of the
// shifts, the warning without it, and the exit codes of what it refuses.
// POSIX only.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/tool_process.h"
#include "interchange/dxf_writer.h"
#include "pieces/import_testing.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using import_testing::At;
using import_testing::Block;
using import_testing::Drawing;
using import_testing::Label;
using import_testing::Outline;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::kOldOutput;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// A nest of FRONT in S, M and L, each size at its own place.
std::string NestText(const std::string& boundary_layer = "1") {
  std::vector<DxfBlock> blocks;
  struct Placed {
    const char* size;
    const char* right;
    const char* dx;
  };
  // The widths differ on purpose to the test: S spans x from -300 to -292, M from 0 to 10, L from
  // 300.25 to 313.25. Matching left edges moves S by 300 and L by -300.25, whereas matching
  // centres would move S by 301, so the expected moves tell the two apart.
  for (const Placed& p : {Placed{"S", "8", "-300"}, Placed{"M", "10", "0"},
                          Placed{"L", "13", "300.25"}}) {
    // Adds the offset in decimal, so L's right edge is written as exactly 313.25 without passing
    // through a double.
    const auto at = [&p](int x, int y) {
      return At(
          (*Decimal::Parse(p.dx)).Plus(Decimal::FromInteger(x))->ToString(),
          std::to_string(y));
    };
    const int right = std::stoi(p.right);
    // The labels stay on layer 1 whatever `boundary_layer` is. With the outline on another layer
    // the block still carries its piece name and size and lacks only the boundary.
    blocks.push_back(Block(
        std::string("FRONT_") + p.size,
        {{Outline(boundary_layer,
                  {at(0, 0), at(right, 0), at(right, 10), at(0, 20)}, true),
          Label("1", at(1, 1), "Piece Name: FRONT"),
          Label("1", at(1, 2), std::string("Size: ") + p.size)}}));
  }
  std::string bytes;
  InterchangeError error;
  EXPECT_TRUE(WriteDxf(Drawing(blocks, {"Units: METRIC", "Sample Size: M"}), 2,
                       &bytes, &error))
      << error.ToString();
  return bytes;
}

class ImportAlignCliTest : public ::testing::Test {
 protected:
  // Runs in the temporary folder, so the tests can pass bare file names. `args` is taken by value
  // because the subcommand is put in front of it.
  cli_testing::ToolResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "import");
    cli_testing::ToolOptions options;
    options.cwd = dir_.path().string();
    return cli_testing::RunTool(args, options);
  }
  TempDir dir_;
};

TEST_F(ImportAlignCliTest, TheSummaryNamesTheShiftsAndWithoutItAWarningSays) {
  dir_.Write("nest.dxf", NestText());
  const cli_testing::ToolResult aligned =
      Run({"nest.dxf", "-o", "out.grd", "--units", "0.1mm", "--align", "bbox"});
  EXPECT_EQ(aligned.exit_code, 0) << aligned.err;
  // With the sizes aligned, the warning expected further down for the same nest must not appear.
  EXPECT_EQ(aligned.err, "");
  // The closing newline pins L as the last move listed; M, the reference, is not named among them.
  EXPECT_THAT(aligned.out,
              HasSubstr("FRONT: aligned on size M by the boundary's bounding "
                        "box, moves in mm: S (300, 0), L (-300.25, 0)\n"));

  // The same shifts for a script, the summary then on standard error.
  const cli_testing::ToolResult json =
      Run({"nest.dxf", "-o", "out.grd", "--units", "0.1mm", "--align", "bbox",
           "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_THAT(json.err, HasSubstr("FRONT: aligned on size M"));
  // The whole of standard output is parsed, so a summary line mixed into it would make the parse
  // throw.
  const nlohmann::json alignment =
      nlohmann::json::parse(json.out)["pieces"][0]["alignment"];
  EXPECT_EQ(alignment["reference"], "bbox");
  EXPECT_EQ(alignment["unit"], "mm");
  EXPECT_EQ(alignment["sample_size"], "M");
  // Unlike the summary, the JSON lists the sample size too, with a zero shift. Arrays compare in
  // order, and 300.25 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(alignment["shifts"],
            nlohmann::json::parse(R"([{"size": "S", "dx": 300.0, "dy": 0.0},
                                      {"size": "M", "dx": 0.0, "dy": 0.0},
                                      {"size": "L", "dx": -300.25, "dy": 0.0}])"));

  // Without --align the run still succeeds, with the warning on standard error and no mention of
  // an alignment in the summary.
  const cli_testing::ToolResult as_they_stand =
      Run({"nest.dxf", "-o", "out.grd", "--units", "0.1mm"});
  EXPECT_EQ(as_they_stand.exit_code, 0) << as_they_stand.err;
  EXPECT_THAT(as_they_stand.err,
              HasSubstr("tolvan import: warning: nest.dxf: line "));
  EXPECT_THAT(as_they_stand.err,
              HasSubstr("sizes 'S' and 'L' lie apart from the sample size "
                        "'M'"));
  EXPECT_THAT(as_they_stand.out, Not(HasSubstr("aligned")));
}

TEST_F(ImportAlignCliTest, WhatItCannotDoIsABadCommandLineNamingTheValue) {
  dir_.Write("nest.dxf", NestText());
  // Same nest with its outlines on layer 8, which gives the last case a piece without a boundary.
  dir_.Write("lines.dxf", NestText("8"));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The first three values are wrong in themselves: a semicolon where the comma belongs, a Y that
  // is no number, an unknown word. The last is well formed and fails only because of what the
  // drawing holds, yet it must end with the same exit code and usage hint.
  for (const Case& c : std::vector<Case>{
           {{"nest.dxf", "--align", "point:1;2"},
            "--align 'point:1;2': write point:X,Y"},
           {{"nest.dxf", "--align", "point:1,two"},
            "--align 'point:1,two': Y: "},
           {{"nest.dxf", "--align", "middle"},
            "--align 'middle': write none, first, bbox, centroid or "
            "point:X,Y"},
           {{"lines.dxf", "--align", "first"},
            "--align first: the piece 'FRONT' has no boundary"},
       }) {
    SCOPED_TRACE(c.message);
    // Written afresh for each case, so the comparison at the end of the loop shows that this very
    // run left an existing output file untouched.
    const std::string out = dir_.Write("out.grd", kOldOutput);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out.grd", "--units", "0.1mm"});
    const cli_testing::ToolResult run = Run(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(run.err, HasSubstr("run 'tolvan import --help' for usage"));
    EXPECT_EQ(ReadFileBytes(out), kOldOutput);
  }
  const cli_testing::ToolResult help = Run({"--help"});
  EXPECT_THAT(help.out, HasSubstr("--align"));
  EXPECT_THAT(help.out, HasSubstr("point:X,Y"));
}

}  // namespace
}  // namespace tolvan::interchange
