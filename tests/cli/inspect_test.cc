// What `tolvan inspect` says against what the conversion does: a file that
// needs no conversion is described as it stands, what the passes would do
// to it only as "if converted"; a file that needs conversion is described
// exactly as the converted file, read back, holds it.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "tool_process.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::RunTool;
using cli_testing::ToolResult;
using ::testing::HasSubstr;
using testing_support::FixturePath;
using testing_support::GrowthLine;
using testing_support::HeaderLine;
using testing_support::kTerminator;
using testing_support::Lines;
using testing_support::PointLine;
using testing_support::SizeNamesLine;
using testing_support::SizeTableLine;
using testing_support::TempDir;

// A piece that needs no conversion although the passes change it in
// memory: P2 lies within 30 of P1 and is ungraded (near-duplicate removal
// takes it out), and graded P3 is a sharp corner without "N" (corner
// marking gives it one). Neither makes the file need writing.
std::string CleanPieceThePassesWouldChange() {
  const auto point = [](int number, int rule, const char* code, int x, int y) {
    return PointLine()
        .Number(number)
        .Rule(rule)
        .Code(code)
        .At(x, y)
        .Type('A')
        .Class("INTER");
  };
  return Lines(
      {HeaderLine("CORNER"), point(1, 1, "N", 0, 0).Build(),
       point(-1, -1, "", 10, 0).Build(), point(2, 2, "", 1000, 0).Build(),
       point(3, 3, "N", 1000, 1000).Closure("OPEN").Build(), kTerminator,
       SizeTableLine(2), SizeNamesLine({"10", "12"}),
       GrowthLine(1, 1, "10", 0, 0), GrowthLine(2, 2, "10", 1000, 0),
       GrowthLine(3, 3, "10", 1000, 1000), GrowthLine(1, 1, "12", 5, 5),
       GrowthLine(2, 2, "12", 1010, 5), GrowthLine(3, 3, "12", 1010, 1010)});
}

nlohmann::json InspectJson(const std::string& file) {
  const ToolResult run = RunTool({"inspect", "--json", file});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return nlohmann::json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

TEST(InspectTest, AFileThatNeedsNoConversionIsDescribedAsItStands) {
  TempDir dir;
  const std::string file =
      dir.Write("corner.grd", CleanPieceThePassesWouldChange());
  // The premise: the passes change it, but it is not written.
  const ToolResult convert = RunTool({"convert", file, dir.Path("out.grd")});
  ASSERT_EQ(convert.exit_code, 0) << convert.err;
  ASSERT_THAT(convert.out, HasSubstr("no conversion needed"));

  const nlohmann::json j = InspectJson(file);
  EXPECT_EQ(j["result"], 2);
  EXPECT_EQ(j["piece"]["totals"],
            nlohmann::json({{"lines", 1}, {"points", 4}, {"graded", 3}}));
  // The file as it stands: nothing changed, nothing promoted, its own three
  // graded points with their rule numbers.
  EXPECT_EQ(j["conversion"],
            nlohmann::json::parse(R"({"needed": false, "size_added": false,
                "points_removed": 0, "lines_rotated": 0,
                "end_marks_cleared": 0, "lines_closed": 0,
                "corners_marked": 0, "points_promoted": 0,
                "rule_numbers": 3, "writable": null})"));
  // What the passes would do, were the file converted for another reason.
  EXPECT_EQ(j["if_converted"]["points_removed"], 1);
  EXPECT_EQ(j["if_converted"]["corners_marked"], 1);
  EXPECT_EQ(j["if_converted"]["rule_numbers"], 3);
  EXPECT_FALSE(j.contains("converted"));

  const ToolResult text = RunTool({"inspect", file});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_THAT(text.out, HasSubstr("  conversion: not needed (the file stays as "
                                  "it is)\n    size 2 added:          no\n"
                                  "    points removed:        0\n"));
  EXPECT_THAT(text.out, HasSubstr("  if converted for another reason:\n"
                                  "    size 2 added:          no\n"
                                  "    points removed:        1\n"));
  EXPECT_THAT(text.out, HasSubstr("    corners marked:        1\n"));
}

// Every file that needs conversion: what inspect says the converted file
// holds is what inspect reads back from the converted file.
TEST(InspectTest, AFileThatNeedsConversionIsDescribedAsTheConvertedFile) {
  std::vector<std::string> files;
  for (const char* name :
       {"road.grd", "worked.grd", "worked_average.grd", "worked_g.grd",
        "open_line.grd", "open_line_crlf.grd"}) {
    files.push_back(FixturePath(std::string("e2e/") + name));
  }
  for (const auto& entry : fs::directory_iterator(TOLVAN_EXAMPLES_DIR)) {
    if (entry.path().extension() == ".grd") {
      files.push_back(entry.path().string());
    }
  }
  TempDir dir;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const nlohmann::json before = InspectJson(file);
    ASSERT_EQ(before["result"], 1);
    ASSERT_TRUE(before.contains("converted"));
    EXPECT_FALSE(before.contains("if_converted"));

    const std::string out = dir.Path(fs::path(file).filename().string());
    const ToolResult convert = RunTool({"convert", file, out});
    ASSERT_EQ(convert.exit_code, 0) << convert.err;
    const nlohmann::json after = InspectJson(out);
    EXPECT_EQ(after["result"], 2);  // The converted file is settled.
    EXPECT_EQ(before["converted"], after["piece"]);
    // Its rule numbers are those of its graded points.
    EXPECT_EQ(before["conversion"]["rule_numbers"],
              after["piece"]["totals"]["graded"]);
  }
}

TEST(InspectTest, TextShowsTheConvertedFile) {
  const ToolResult run = RunTool({"inspect", FixturePath("e2e/road.grd")});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out,
              HasSubstr("  converted file:\n"
                        "    sizes: 2 numeric: 10 12; step 2; "
                        "digitizer \"DIGITIZER\"; label \"\"\n"
                        "    lines: 1, points: 4, graded points: 4\n"
                        "      line  type  closure  points  graded\n"
                        "         1  A     OPEN          4       4\n"));
}

}  // namespace
}  // namespace tolvan::cli
