// What we write, read by readers none of us wrote, and what one of them
// writes, read by ours: ezdxf (python3-ezdxf, strict) and LibreCAD's
// dxf2pdf (a renderer that draws blocks through their INSERTs).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/dxf_reader.h"
#include "interchange/dxf_writer.h"
#include "interchange/interchange_testing.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::D;
using interchange_testing::DumpForComparison;
using interchange_testing::kPython;
using interchange_testing::RunProgram;
using interchange_testing::ScriptPath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::string Written(const DxfDocument& document, int decimals) {
  std::string bytes;
  InterchangeError error;
  EXPECT_TRUE(WriteDxf(document, decimals, &bytes, &error)) << error.ToString();
  return bytes;
}

class EzdxfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!interchange_testing::HaveEzdxf()) {
      GTEST_SKIP() << "ezdxf is not installed for " << kPython
                   << " (python3-ezdxf)";
    }
  }
  // The dump of `dxf` as ezdxf reads it; fails the test when ezdxf refuses
  // the file.
  std::string EzdxfDump(const std::string& dxf) {
    const std::string dump = dir_.Path("dump.txt");
    const interchange_testing::ChildRun run =
        RunProgram({kPython, ScriptPath("ezdxf_dump.py"), dxf, dump});
    EXPECT_TRUE(run.started) << run.message;
    EXPECT_EQ(run.exit_code, 0) << "ezdxf could not read " << dxf;
    return run.exit_code == 0 ? ReadFileBytes(dump) : "";
  }
  TempDir dir_;
};

TEST_F(EzdxfTest, ReadsWhatWeWriteExactly) {
  struct Variant {
    std::string name;
    DxfDocument document;
    int decimals;
  };
  DxfDocument generic = interchange_testing::SamplePieces();
  generic.header = GenericCadHeader(LengthSystem::kMetric);
  generic.layers = {"1", "2", "3", "7", "8"};
  DxfDocument inches = interchange_testing::SamplePieces();
  inches.header = GenericCadHeader(LengthSystem::kEnglish);
  const std::vector<Variant> variants = {
      {"the minimal form", interchange_testing::SamplePieces(), 2},
      {"with the header and layer table for generic CAD", generic, 2},
      {"in inches", inches, 4},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    const std::string path =
        dir_.Write("pieces.dxf", Written(v.document, v.decimals));
    // Every block and entity, with its layer and its coordinates exactly.
    EXPECT_EQ(EzdxfDump(path), DumpForComparison(v.document));
  }
}

TEST_F(EzdxfTest, OurReaderReadsWhatEzdxfWrites) {
  const std::string path = dir_.Path("ezdxf.dxf");
  const interchange_testing::ChildRun run =
      RunProgram({kPython, ScriptPath("ezdxf_write.py"), path});
  ASSERT_TRUE(run.started) << run.message;
  ASSERT_EQ(run.exit_code, 0) << "ezdxf_write.py failed";

  DxfDocument document;
  InterchangeError error;
  ASSERT_TRUE(ReadDxf(ReadFileBytes(path), &document, &error))
      << error.ToString();
  EXPECT_EQ(DumpForComparison(document), EzdxfDump(path));

  // What the dump leaves out: the header, the layout blocks, and the
  // circle kept as another entity.
  const DxfHeaderVariable* version = document.FindHeaderVariable("$ACADVER");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->values.at(0).text, "AC1009");
  EXPECT_NE(document.FindBlock("$MODEL_SPACE"), nullptr);
  const DxfBlock* piece = document.FindBlock("BODICE_FRONT");
  ASSERT_NE(piece, nullptr);
  const auto circle = std::find_if(
      piece->entities.begin(), piece->entities.end(),
      [](const DxfEntity& entity) { return entity.kind() == "CIRCLE"; });
  ASSERT_NE(circle, piece->entities.end());
  EXPECT_EQ(circle->layer, "13");
  // Read with its centre and radius.
  const auto* read_circle = std::get_if<DxfCircle>(&circle->data);
  ASSERT_NE(read_circle, nullptr);
  EXPECT_GT(read_circle->radius.sign(), 0);
  // 1/3 + 400 as ezdxf wrote it, held exactly.
  const auto& outline = std::get<DxfPolyline>(piece->entities.at(0).data);
  EXPECT_TRUE(outline.closed());
  EXPECT_EQ(outline.vertices.at(4).position.y, D("400.3333333333333"));
}

// A grey picture from pdftoppm (PGM, 8 bits).
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::string pixels;

  bool Load(const std::string& path) {
    std::istringstream in(ReadFileBytes(path));
    std::string magic;
    int max = 0;
    in >> magic >> width >> height >> max;
    in.get();  // The one blank after the header.
    if (magic != "P5" || max != 255 || width <= 0 || height <= 0) return false;
    pixels.resize(static_cast<std::size_t>(width) *
                  static_cast<std::size_t>(height));
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<std::size_t>(in.gcount()) == pixels.size();
  }
  bool Dark(int x, int y) const {
    return static_cast<unsigned char>(
               pixels[static_cast<std::size_t>(y) *
                          static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)]) < 128;
  }
};

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::error_code error;
    if (!folder.empty() &&
        std::filesystem::exists(std::filesystem::path(folder) / name, error)) {
      return true;
    }
  }
  return false;
}

class LibreCadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("librecad")) GTEST_SKIP() << "librecad is not installed";
    if (!OnPath("pdftoppm")) {
      GTEST_SKIP() << "pdftoppm is not installed (poppler-utils)";
    }
  }
  // Draws `document` fitted to the page, as a grey picture.
  GreyPicture Draw(const std::string& name, const DxfDocument& document) {
    const std::string dxf = dir_.Write(name + ".dxf", Written(document, 2));
    const std::string pdf = dir_.Path(name + ".pdf");
    const std::string picture = dir_.Path(name);
    const interchange_testing::ChildRun draw =
        RunProgram({"env", "QT_QPA_PLATFORM=offscreen", "timeout", "120",
                    "librecad", "dxf2pdf", "-a", "-o", pdf, dxf});
    EXPECT_EQ(draw.exit_code, 0) << "librecad dxf2pdf failed on " << dxf;
    const interchange_testing::ChildRun convert = RunProgram(
        {"pdftoppm", "-gray", "-r", "40", "-singlefile", pdf, picture});
    EXPECT_EQ(convert.exit_code, 0) << "pdftoppm failed on " << pdf;
    GreyPicture grey;
    EXPECT_TRUE(grey.Load(picture + ".pgm")) << picture << ".pgm";
    return grey;
  }
  TempDir dir_;
};

TEST_F(LibreCadTest, DrawsThePiecesThroughTheirInserts) {
  const GreyPicture pieces =
      Draw("pieces", interchange_testing::SamplePieces());
  ASSERT_GT(pieces.width, 0);
  int dark = 0;
  int left = pieces.width;
  int right = -1;
  int top = pieces.height;
  int bottom = -1;
  for (int y = 0; y < pieces.height; ++y) {
    for (int x = 0; x < pieces.width; ++x) {
      if (!pieces.Dark(x, y)) continue;
      ++dark;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_GT(dark, 200);
  // Fitted to the page, the two pieces side by side fill most of it.
  EXPECT_GT(right - left, pieces.width / 2);
  EXPECT_GT(bottom - top, pieces.height / 2);

  // The same blocks without their INSERTs draw nothing: what is drawn above
  // comes through the INSERTs.
  DxfDocument uninserted = interchange_testing::SamplePieces();
  uninserted.entities.clear();
  const GreyPicture blank = Draw("uninserted", uninserted);
  ASSERT_GT(blank.width, 0);
  EXPECT_EQ(
      std::count_if(blank.pixels.begin(), blank.pixels.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 128; }),
      0);
}

}  // namespace
}  // namespace tolvan::interchange
