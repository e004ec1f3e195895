// A DXF read for the import in one pass (pieces/import_dxf.h): each block
// read as the reader finishes it, its entities let go, gives the import
// that the whole document gives: the same failure where several could be
// first (a style text of a block against one of ENTITIES, which comes after
// the blocks in the file; a block that fails before the others; a file that
// turns out no DXF after a block that failed), and the same grade files.
#include "pieces/import_dxf.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interchange/dxf_reader.h"
#include "interchange/dxf_writer.h"
#include "pieces/import_testing.h"
#include "pieces/piece_import.h"

namespace tolvan::interchange {
namespace {

using import_testing::At;
using import_testing::Block;
using import_testing::Drawing;
using import_testing::ImportTexts;
using import_testing::Label;
using import_testing::Options;
using import_testing::Outline;
using import_testing::ReportText;
using ::testing::HasSubstr;

// A block of one size ("P_<size>", named and sized) with a boundary and
// `more`.
DxfBlock SizeBlock(const std::string& size, const std::string& offset,
                   std::vector<DxfEntity> more = {}) {
  std::vector<DxfEntity> entities = {
      Outline("1",
              {At("0", "0"), At("10", offset), At("10", "10"), At("0", "10")},
              true),
      Label("1", At("1", "1"), "Piece Name: P"),
      Label("1", At("1", "2"), "Size: " + size)};
  entities.insert(entities.end(), more.begin(), more.end());
  return Block("P_" + size, {entities});
}

std::string Written(const DxfDocument& document) {
  std::string bytes;
  InterchangeError error;
  EXPECT_TRUE(WriteDxf(document, 0, &bytes, &error)) << error.ToString();
  return bytes;
}

TEST(ImportDxfTest, GivesTheFailureThatTheWholeDocumentGives) {
  const std::vector<std::string> header = {"Units: METRIC", "Sample Size: 2"};
  struct Case {
    const char* name;
    std::vector<DxfBlock> blocks;
    std::vector<std::string> style_texts;  // In ENTITIES, after the blocks.
    std::string message;                   // Part of the failure's.
  };
  const Case cases[] = {
      {"a block's style text against one of ENTITIES",
       {SizeBlock("1", "0", {Label("1", At("2", "2"), "Style Name: B")}),
        SizeBlock("2", "1")},
       {"Units: METRIC", "Sample Size: 2", "Style Name: E"},
       "Style Name: 'B' contradicts Style Name: 'E'"},
      {"a block that fails after ENTITIES contradicts itself",
       {SizeBlock("1", "0", {Label("1", At("2", "2"), "# x")}),
        SizeBlock("2", "1")},
       {"Units: METRIC", "Sample Size: 2", "Style Name: A", "Style Name: C"},
       "Style Name: 'C' contradicts Style Name: 'A'"},
      {"a style text before the block's own failure",
       {SizeBlock("1", "0",
                  {Label("1", At("2", "2"), "Style Name: B"),
                   Label("1", At("3", "3"), "# x")}),
        SizeBlock("2", "1")},
       {"Units: METRIC", "Sample Size: 2", "Style Name: E"},
       "Style Name: 'B' contradicts Style Name: 'E'"},
      {"the first of two blocks that fail",
       {SizeBlock("1", "0", {Label("1", At("2", "2"), "# x")}),
        SizeBlock("2", "1", {Label("1", At("2", "2"), "Piece Name: Q")})},
       header,
       "the grade point text '# x'"},
      {"a later block's failure once an earlier one read",
       {SizeBlock("1", "0"),
        SizeBlock("2", "1", {Label("1", At("2", "2"), "Size: 3")})},
       header,
       "a second size '3'"},
      {"style texts of blocks that agree, and a nest made",
       {SizeBlock("1", "0", {Label("1", At("2", "2"), "Style Name: S")}),
        SizeBlock("2", "1", {Label("1", At("2", "2"), "Style Name: S")})},
       header,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Written(Drawing(c.blocks, c.style_texts));
    const ImportReport whole =
        ImportTexts({text}, std::nullopt, Options(), false);
    const ImportReport one_pass =
        ImportTexts({text}, std::nullopt, Options(), true);
    EXPECT_EQ(ReportText(one_pass), ReportText(whole));
    if (c.message.empty()) {
      EXPECT_EQ(one_pass.failure, ImportFailure::kNone)
          << one_pass.error.ToString();
      EXPECT_EQ(one_pass.pieces.size(), 1u);
    } else {
      EXPECT_THAT(one_pass.error.message, HasSubstr(c.message));
    }
  }
}

// A file that fails to read after a block that the import refuses is no
// DXF: the reader's error, not the block's, as ReadDxf gives it. So is a
// file cut short inside a block.
TEST(ImportDxfTest, ReadsWithTheErrorsOfTheReader) {
  const std::string text =
      Written(Drawing({SizeBlock("1", "0", {Label("1", At("2", "2"), "# x")}),
                       SizeBlock("2", "1")},
                      {"Units: METRIC", "Sample Size: 2"}));
  const std::size_t eof = text.rfind("EOF");
  ASSERT_NE(eof, std::string::npos);
  const std::size_t second = text.find("P_2");
  ASSERT_NE(second, std::string::npos);
  const std::string broken[] = {
      text.substr(0, eof) + "EOX\n",  // A keyword out of place at the end.
      text.substr(0, eof),            // No EOF.
      text.substr(0, second + 4),     // Cut inside the second block.
  };
  for (const std::string& bytes : broken) {
    DxfDocument document;
    InterchangeError expected;
    ASSERT_FALSE(ReadDxf(bytes, &document, &expected));
    const ImportOptions options = Options();
    ImportDxf dxf("a.dxf", options);
    InterchangeError error;
    EXPECT_FALSE(dxf.Read(bytes, &error));
    EXPECT_EQ(error.ToString(), expected.ToString());
  }
}

// What the reader keeps of a DXF read in one pass: its header and ENTITIES,
// no block; the blocks reach the import all the same, and a layout block's
// entities are noted as whole reading notes them.
TEST(ImportDxfTest, KeepsNoBlockInTheDocument) {
  DxfBlock layout = Block("*Model_Space", {{Label("1", At("0", "0"), "x")}});
  const std::string text =
      Written(Drawing({SizeBlock("1", "0"), layout, SizeBlock("2", "1")},
                      {"Units: METRIC", "Sample Size: 2"}));
  const ImportOptions options = Options();
  ImportDxf dxf("a.dxf", options);
  InterchangeError error;
  ASSERT_TRUE(dxf.Read(text, &error)) << error.ToString();
  EXPECT_TRUE(dxf.document().blocks.empty());
  EXPECT_EQ(dxf.document().entities.size(), 5u);  // 3 INSERTs, 2 texts.
  ImportInput input;
  input.dxfs.push_back(dxf.source());
  ImportReport report;
  ASSERT_TRUE(ImportPieces(input, options, &report)) << report.error.ToString();
  EXPECT_EQ(ReportText(report),
            ReportText(ImportTexts({text}, std::nullopt, options, false)));
  EXPECT_THAT(import_testing::Notes(report.dropped),
              HasSubstr("the 1 entities of the layout block '*Model_Space'"));
}

}  // namespace
}  // namespace tolvan::interchange
