#include "render/rasterise.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "normalise/passes.h"
#include "render/child_process.h"
#include "render/render_fixture.h"
#include "render/svg_render.h"
#include "support/doc_builder.h"
#include "support/test_support.h"

namespace tolvan::render {
namespace {

using render_testing::MapOf;
using render_testing::PixelMap;
using render_testing::SquareText;
using render_testing::Xml;
using testing_support::LoadedDoc;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

bool HaveRasteriser() {
  static const bool have = [] {
    const ChildResult result = RunChild({kRasteriser, "--version"});
    return result.started && result.exit_code == 0;
  }();
  return have;
}

// An RGB picture decoded with libpng.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  bool Load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
      return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
      png_image_free(&image);
      return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
  }
  // The darkest channel sum in the 3 x 3 pixels around (x, y); with
  // `column_only`, in the 3 pixels above each other at (x, y).
  int DarkestNear(double x, double y, bool column_only = false) const {
    int darkest = 3 * 255;
    const int cx = static_cast<int>(x);
    const int cy = static_cast<int>(y);
    const int reach_x = column_only ? 0 : 1;
    for (int py = cy - 1; py <= cy + 1; ++py) {
      for (int px = cx - reach_x; px <= cx + reach_x; ++px) {
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        const std::size_t at =
            (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(px)) *
            3;
        darkest = std::min(darkest, rgb[at] + rgb[at + 1] + rgb[at + 2]);
      }
    }
    return darkest;
  }
};

class RasteriseTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveRasteriser()) {
      GTEST_SKIP() << kRasteriser << " is not installed (librsvg2-bin)";
    }
  }
  TempDir dir_;
};

TEST_F(RasteriseTest, BaseOutlineIsDrawnWhereThePointsAre) {
  LoadedDoc loaded(SquareText());
  ASSERT_EQ(loaded.result, 1);
  Normalise(loaded.doc);
  const std::string svg = RenderSvg(loaded.doc, {});
  const std::string svg_path = dir_.Write("square.svg", svg);
  const std::string png_path = dir_.Path("square.png");
  std::string error;
  ASSERT_TRUE(RasteriseSvg(svg_path, png_path, &error)) << error;

  Picture picture;
  ASSERT_TRUE(picture.Load(png_path));
  const Xml xml(svg);
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(picture.width, std::stoi(xml.One("/s:svg/@width")));
  EXPECT_EQ(picture.height, std::stoi(xml.One("/s:svg/@height")));
  const PixelMap map = MapOf(xml);

  // Black (the base lines) at the corners of the square and halfway along
  // each side, its closing side included: no mark sits at the halfway
  // points, so only the outline can make them black.
  const std::vector<std::pair<int, int>> on_base = {
      {0, 0},   {1000, 0},   {1000, 1000}, {0, 1000},
      {500, 0}, {1000, 500}, {500, 1000},  {0, 500}};
  for (const auto& [x, y] : on_base) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_LT(picture.DarkestNear(map.X(x), map.Y(y)), 120);
  }
  // The "G" line is dashed: along it, pixel by pixel between its ringed
  // ends, dark dashes (the line is thinner than the outline, so its
  // antialiased pixels are grey) and white gaps.
  int dark = 0;
  int light = 0;
  const double g_y = map.Y(500);
  for (double x = map.X(200) + 6; x < map.X(800) - 6; x += 1) {
    const int darkness = picture.DarkestNear(x, g_y, true);
    if (darkness < 450) ++dark;
    if (darkness > 720) ++light;
  }
  EXPECT_GT(dark, 2 * light);
  EXPECT_GT(light, 10);
  // White away from every line: inside the square, and outside it.
  const std::vector<std::pair<int, int>> blank = {
      {250, 250}, {750, 750}, {500, 800}, {-5000, 0}};
  for (const auto& [x, y] : blank) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_EQ(picture.DarkestNear(std::max(map.X(x), 1.0), map.Y(y)), 3 * 255);
  }
  // Size 2 is coloured, not black, where it leaves the base: P3 at
  // (1010, 1010).
  const int size2 = picture.DarkestNear(map.X(1010) + 1, map.Y(1010) - 1);
  EXPECT_LT(size2, 3 * 255);
}

TEST_F(RasteriseTest, ArgumentsReachTheProgramWithoutAShell) {
  // A shell would run the command in the name; passed as one argument, it
  // is only a file name.
  testing_support::ScopedCurrentDir cd(dir_.path());
  const std::string marker = "injected";
  const std::string svg_path =
      "a b;touch " + marker + ";$(touch " + marker + ")'\"|&.svg";
  WriteFileBytes(svg_path,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
                 "height=\"4\"><rect width=\"4\" height=\"4\"/></svg>");
  const std::string png_path = PngPathFor(svg_path);
  std::string error;
  ASSERT_TRUE(RasteriseSvg(svg_path, png_path, &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(png_path));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(RasteriseTest, PathThatLooksLikeAnOptionIsAFile) {
  testing_support::ScopedCurrentDir cd(dir_.path());
  WriteFileBytes("-x.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
                 "height=\"4\"/>");
  std::string error;
  ASSERT_TRUE(RasteriseSvg("-x.svg", "-x.png", &error)) << error;
  EXPECT_TRUE(std::filesystem::exists("-x.png"));
}

TEST_F(RasteriseTest, BrokenSvgIsAFailureWithTheExitCode) {
  const std::string svg_path = dir_.Write("broken.svg", "<svg");
  std::string error;
  EXPECT_FALSE(RasteriseSvg(svg_path, dir_.Path("broken.png"), &error));
  EXPECT_NE(error.find("failed with exit code"), std::string::npos) << error;
}

TEST(RasteriseMissingTest, MissingProgramSaysWhatToInstall) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(RasteriseSvg(dir.Write("a.svg", "<svg/>"), dir.Path("a.png"),
                            &error, "tolvan-no-such-rasteriser"));
  EXPECT_NE(error.find("tolvan-no-such-rasteriser was not found"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("librsvg2-bin"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a.png")));
}

TEST(PngPathForTest, ReplacesOrAddsTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.svg", "out.png"},
      {"dir.v2/out", "dir.v2/out.png"},
      {"a/b.c.svg", "a/b.c.png"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(PngPathFor(in), out) << in;
}

}  // namespace
}  // namespace tolvan::render
