// The differential check of the export: generated pieces of every shape the
// generator makes, each converted and exported with options drawn from its
// seed, every size of every rule point and vertex read back with ezdxf and
// compared with an independent reading of the converted file
// (export_check.py); LibreCAD draws the nests.
//
// CI runs a few pieces. For a large run:
//   TOLVAN_EXPORT_PIECES=400 TOLVAN_EXPORT_DRAWN=400
//     build/default/tests/pieces/tolvan_piece_export_tests
//     --gtest_filter='ExportDifferential*'   (one command line)
// TOLVAN_EXPORT_SEED sets the first seed (default 1); TOLVAN_EXPORT_KEEP=DIR
// copies the pieces, their exports and the check's manifest there.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pieces/export_testing.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using export_testing::ExportCase;
using export_testing::RunTool;
using testing_support::TempDir;

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// A small generator of its own for the choices, so that a seed always
// draws the same piece and options.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  int Between(int low, int high) {
    return low + static_cast<int>(Next() %
                                  static_cast<std::uint64_t>(high - low + 1));
  }
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[Next() % from.size()];
  }

 private:
  std::uint64_t state_;
};

testing_support::PieceOptions PieceFor(Draw& draw, std::uint64_t seed) {
  testing_support::PieceOptions options;
  options.seed = seed;
  options.lines = draw.Between(1, 7);
  options.points_per_line = draw.Between(3, 40);
  options.sizes = draw.Chance(15) ? 1 : draw.Between(2, 100);
  options.alphanumeric = draw.Chance(30);
  options.graded_share = draw.Between(5, 90) / 100.0;
  options.promoted_share = draw.Between(0, 40) / 100.0;
  options.graded_ends = draw.Chance(30);
  options.line_types = draw.Pick<std::string>({" GA", " ", "GAI", " G"});
  options.closures = {2, 1, 2, 0};
  options.cycle_line_kinds = draw.Chance(50);
  options.coordinate_range = draw.Pick<std::int32_t>({5000, 100000, 1000000});
  options.growth_step = draw.Between(0, 40);
  options.near_duplicates = draw.Chance(30);
  options.corners = draw.Chance(50);
  return options;
}

TEST(ExportDifferentialTest, GeneratedPiecesReadBackExactly) {
  if (!export_testing::HaveEzdxf()) {
    GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";
  }
  const int pieces = EnvironmentNumber("TOLVAN_EXPORT_PIECES", 16);
  const int first = EnvironmentNumber("TOLVAN_EXPORT_SEED", 1);
  const int drawn = export_testing::HaveLibreCad()
                        ? EnvironmentNumber("TOLVAN_EXPORT_DRAWN", 2)
                        : 0;
  TempDir dir;
  const std::string folder = dir.path().string();
  nlohmann::json manifest = nlohmann::json::array();
  int refused = 0;
  for (int i = 0; i < pieces; ++i) {
    const auto seed = static_cast<std::uint64_t>(first + i);
    Draw draw(seed);
    testing_support::PieceStats stats;
    const std::string name = "piece" + std::to_string(seed);
    const testing_support::PieceOptions options = PieceFor(draw, seed);
    const std::string input = dir.Write(
        name + ".grd", testing_support::GeneratePiece(options, &stats));
    ExportCase c;
    c.name = name;
    c.input = input;
    c.unit = draw.Pick<std::string>({"0.1mm", "1mm", "0.01in", "0.001in"});
    c.flavour = draw.Chance(50) ? "astm" : "aama";
    c.grading = draw.Pick<std::string>({"rul", "nest", "both"});
    c.rules = draw.Pick<std::string>({"", "file", "grade-all"});
    c.render = i < drawn && c.grading != "rul";
    // The sample size: one drawn, or the base size where the tool finds
    // one. A piece of one size is exported as one (the one-size extension's
    // copy left out).
    const int sizes = stats.sizes;
    if (stats.sizes == 1 && !options.alphanumeric) c.sizes = 1;
    c.sample_index = draw.Between(1, sizes);
    c.sample_size = "#" + std::to_string(c.sample_index);
    if (draw.Chance(30)) {
      const export_testing::ToolRun probe =
          RunTool({"export", input, "-o", dir.Path("probe.dxf"), "--units",
                   "1mm", "-q"},
                  folder);
      if (probe.exit_code == 0) {
        c.sample_size.clear();
        c.sample_index = 0;
      }
    }
    // A piece without a closed line of three points has no boundary: the
    // export refuses it, and so it must.
    const export_testing::ToolRun check =
        RunTool({"export", input, "-o", dir.Path("check.dxf"), "--units",
                 c.unit, "-q", "--sample-size", "#1"},
                folder);
    if (check.exit_code == 4 &&
        check.err.find("no closed line of at least three points") !=
            std::string::npos) {
      // The check confirms that the converted file has none.
      ++refused;
      manifest.push_back(export_testing::Prepare(c, folder, true));
      continue;
    }
    manifest.push_back(export_testing::Prepare(c, folder));
  }
  std::string report;
  EXPECT_TRUE(export_testing::Check(manifest, folder, &report)) << report;
  if (const char* keep = std::getenv("TOLVAN_EXPORT_KEEP")) {
    std::filesystem::copy(
        folder, keep,
        std::filesystem::copy_options::recursive |
            std::filesystem::copy_options::overwrite_existing);
  }
  std::cout << manifest.size() - static_cast<std::size_t>(refused)
            << " pieces exported (" << refused
            << " without a boundary, refused); " << report;
}

}  // namespace
}  // namespace tolvan::interchange
