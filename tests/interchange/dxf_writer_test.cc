#include "interchange/dxf_writer.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/interchange_testing.h"
#include "interchange/text.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::Crlf;
using interchange_testing::D;
using interchange_testing::IsPrintableWithCrlf;
using interchange_testing::P;

// The groups the writer writes for `entity` in the ENTITIES section.
std::string EntityBytes(const DxfEntity& entity, int min_decimals = 2) {
  DxfWriter writer(min_decimals);
  writer.BeginSection("ENTITIES");
  writer.Entity(entity);
  writer.EndSection();
  std::string bytes;
  InterchangeError error;
  EXPECT_TRUE(writer.Finish(&bytes, &error)) << error.ToString();
  const std::string head = Crlf("  0\nSECTION\n  2\nENTITIES\n");
  const std::string tail = Crlf("  0\nENDSEC\n  0\nEOF\n");
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_GE(bytes.size(), head.size() + tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  return bytes.substr(head.size(), bytes.size() - head.size() - tail.size());
}

TEST(DxfWriterTest, WritesEachEntityAsGroups) {
  struct Case {
    std::string name;
    DxfEntity entity;
    std::string groups;  // With LF; written with CR LF.
  };
  DxfEntity rotated = MakeText("15", P("1", "2"), D("3"), "Centre");
  std::get<DxfText>(rotated.data).rotation = D("90");
  std::get<DxfText>(rotated.data).horizontal_alignment = 1;
  std::get<DxfText>(rotated.data).vertical_alignment = 2;
  std::get<DxfText>(rotated.data).alignment_point = P("1.5", "2.5");
  DxfEntity flipped = MakePoint("2", P("-1", "0"));
  flipped.extrusion = {D("0"), D("0"), D("-1")};
  DxfEntity arc = MakePolyline("8", {P("0", "0"), P("10", "0")}, false);
  std::get<DxfPolyline>(arc.data).vertices[0].bulge = D("0.5");
  DxfEntity red = MakePolyline("8", {P("0", "0")}, false);
  red.colour = 1;
  DxfEntity white = MakeText("1", P("0", "0"), D("1"), "Size: 38");
  white.colour = 7;
  DxfEntity scaled = MakeInsert("1", "B", P("0", "0"));
  std::get<DxfInsert>(scaled.data).x_scale = D("-1");
  std::get<DxfInsert>(scaled.data).rotation = D("45");

  const std::vector<Case> cases = {
      {"point", MakePoint("2", P("1.5", "-2")),
       "  0\nPOINT\n  8\n2\n 10\n1.50\n 20\n-2.00\n 30\n0.00\n"},
      {"text", MakeText("1", P("0", "0.125"), D("2.5"), "# 1"),
       "  0\nTEXT\n  8\n1\n 10\n0.00\n 20\n0.125\n 30\n0.00\n 40\n2.50\n"
       "  1\n# 1\n"},
      {"aligned text", rotated,
       "  0\nTEXT\n  8\n15\n 10\n1.00\n 20\n2.00\n 30\n0.00\n 40\n3.00\n"
       "  1\nCentre\n 50\n90.00\n 72\n1\n 11\n1.50\n 21\n2.50\n 31\n0.00\n"
       " 73\n2\n"},
      {"line", MakeLine("7", P("1", "2"), P("3", "4.0001")),
       "  0\nLINE\n  8\n7\n 10\n1.00\n 20\n2.00\n 30\n0.00\n 11\n3.00\n"
       " 21\n4.0001\n 31\n0.00\n"},
      {"closed polyline",
       MakePolyline("1", {P("0", "0"), P("10", "0"), P("10", "5")}, true),
       "  0\nPOLYLINE\n  8\n1\n 66\n1\n 10\n0.00\n 20\n0.00\n 30\n0.00\n"
       " 70\n1\n"
       "  0\nVERTEX\n  8\n1\n 10\n0.00\n 20\n0.00\n 30\n0.00\n"
       "  0\nVERTEX\n  8\n1\n 10\n10.00\n 20\n0.00\n 30\n0.00\n"
       "  0\nVERTEX\n  8\n1\n 10\n10.00\n 20\n5.00\n 30\n0.00\n"
       "  0\nSEQEND\n  8\n1\n"},
      {"open polyline with a bulge", arc,
       "  0\nPOLYLINE\n  8\n8\n 66\n1\n 10\n0.00\n 20\n0.00\n 30\n0.00\n"
       " 70\n0\n"
       "  0\nVERTEX\n  8\n8\n 10\n0.00\n 20\n0.00\n 30\n0.00\n 42\n0.50\n"
       "  0\nVERTEX\n  8\n8\n 10\n10.00\n 20\n0.00\n 30\n0.00\n"
       "  0\nSEQEND\n  8\n8\n"},
      {"a colour", red,
       "  0\nPOLYLINE\n  8\n8\n 62\n1\n 66\n1\n 10\n0.00\n 20\n0.00\n"
       " 30\n0.00\n 70\n0\n"
       "  0\nVERTEX\n  8\n8\n 10\n0.00\n 20\n0.00\n 30\n0.00\n"
       "  0\nSEQEND\n  8\n8\n"},
      {"a text's colour", white,
       "  0\nTEXT\n  8\n1\n 62\n7\n 10\n0.00\n 20\n0.00\n 30\n0.00\n"
       " 40\n1.00\n  1\nSize: 38\n"},
      {"extrusion", flipped,
       "  0\nPOINT\n  8\n2\n 10\n-1.00\n 20\n0.00\n 30\n0.00\n"
       "210\n0.00\n220\n0.00\n230\n-1.00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EntityBytes(c.entity), Crlf(c.groups));
  }

  // An INSERT needs its block first.
  DxfWriter writer(0);
  writer.BeginSection("BLOCKS");
  writer.BeginBlock("B", "0", P("0", "0"));
  writer.EndBlock();
  writer.EndSection();
  writer.BeginSection("ENTITIES");
  writer.Entity(scaled);
  writer.EndSection();
  std::string bytes;
  InterchangeError error;
  ASSERT_TRUE(writer.Finish(&bytes, &error)) << error.ToString();
  EXPECT_NE(bytes.find(Crlf("  0\nINSERT\n  8\n1\n  2\nB\n 10\n0\n 20\n0\n"
                            " 30\n0\n 41\n-1\n 50\n45\n  0\nENDSEC\n")),
            std::string::npos)
      << bytes;
}

TEST(DxfWriterTest, WritesTheMinimalFileOfAPiece) {
  DxfDocument document;
  DxfBlock block;
  block.name = "P";
  block.layer = "1";
  block.entities = {MakePoint("2", P("1", "2"))};
  document.blocks = {block};
  document.entities = {MakeInsert("1", "P", P("0", "0"))};
  std::string bytes;
  InterchangeError error;
  ASSERT_TRUE(WriteDxf(document, 2, &bytes, &error)) << error.ToString();
  EXPECT_EQ(bytes, Crlf("  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n"
                        "  0\nSECTION\n  2\nBLOCKS\n"
                        "  0\nBLOCK\n  8\n1\n  2\nP\n 70\n0\n"
                        " 10\n0.00\n 20\n0.00\n 30\n0.00\n  3\nP\n"
                        "  0\nPOINT\n  8\n2\n 10\n1.00\n 20\n2.00\n 30\n0.00\n"
                        "  0\nENDBLK\n  8\n1\n"
                        "  0\nENDSEC\n"
                        "  0\nSECTION\n  2\nENTITIES\n"
                        "  0\nINSERT\n  8\n1\n  2\nP\n"
                        " 10\n0.00\n 20\n0.00\n 30\n0.00\n"
                        "  0\nENDSEC\n  0\nEOF\n"));
}

TEST(DxfWriterTest, WritesTheHeaderAndLayerTableForGenericCad) {
  DxfDocument document;
  document.header = GenericCadHeader(LengthSystem::kEnglish);
  document.layers = {"1", "2"};
  std::string bytes;
  InterchangeError error;
  ASSERT_TRUE(WriteDxf(document, 4, &bytes, &error)) << error.ToString();
  EXPECT_EQ(bytes, Crlf("  0\nSECTION\n  2\nHEADER\n"
                        "  9\n$ACADVER\n  1\nAC1009\n"
                        "  9\n$INSUNITS\n 70\n1\n"
                        "  9\n$MEASUREMENT\n 70\n0\n"
                        "  0\nENDSEC\n"
                        "  0\nSECTION\n  2\nTABLES\n"
                        "  0\nTABLE\n  2\nLTYPE\n 70\n1\n"
                        "  0\nLTYPE\n  2\nCONTINUOUS\n 70\n0\n  3\nSolid line\n"
                        " 72\n65\n 73\n0\n 40\n0.0000\n"
                        "  0\nENDTAB\n"
                        "  0\nTABLE\n  2\nLAYER\n 70\n2\n"
                        "  0\nLAYER\n  2\n1\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"
                        "  0\nLAYER\n  2\n2\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"
                        "  0\nENDTAB\n"
                        "  0\nENDSEC\n"
                        "  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n"
                        "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n"
                        "  0\nEOF\n"));
  const std::vector<DxfHeaderVariable> metric =
      GenericCadHeader(LengthSystem::kMetric);
  ASSERT_EQ(metric.size(), 3u);
  EXPECT_EQ(metric[1].values[0].text, "4");  // $INSUNITS millimetres.
  EXPECT_EQ(metric[2].values[0].text, "1");  // $MEASUREMENT metric.
}

TEST(DxfWriterTest, WritesOnlyPrintableAsciiAndCrLf) {
  std::string bytes;
  InterchangeError error;
  ASSERT_TRUE(WriteDxf(interchange_testing::SamplePieces(), 2, &bytes, &error))
      << error.ToString();
  EXPECT_TRUE(IsPrintableWithCrlf(bytes));
}

TEST(DxfWriterTest, MapsTextsToPrintableAscii) {
  struct Case {
    std::string text;
    std::string mapped;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"Piece Name: FRONT", "Piece Name: FRONT", false},
      {"", "", false},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr____e", true},
      {"a\tb", "a_b", true},
      {"\x7F~ ", "_~ ", true},
      {std::string("x\0y", 3), "x_y", true},
      {"\r\n", "__", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapped);
    const MappedText mapped = MapToPrintableAscii(c.text);
    EXPECT_EQ(mapped.text, c.mapped);
    EXPECT_EQ(mapped.changed, c.changed);
    EXPECT_TRUE(IsPrintableAscii(mapped.text));
    EXPECT_EQ(IsPrintableAscii(c.text), !c.changed);
  }
}

TEST(DxfWriterTest, RefusesWhatItCannotWriteAndKeepsTheFirstError) {
  struct Case {
    std::string name;
    std::function<void(DxfWriter&)> calls;
    std::string error;  // A part of the message.
  };
  const auto in_entities = [](std::function<void(DxfWriter&)> calls) {
    return [calls](DxfWriter& writer) {
      writer.BeginSection("BLOCKS");
      writer.BeginBlock("A", "1", P("0", "0"));
      writer.EndBlock();
      writer.EndSection();
      writer.BeginSection("ENTITIES");
      calls(writer);
      writer.EndSection();
    };
  };
  DxfEntity three_d = MakePolyline("1", {P("0", "0")}, false);
  std::get<DxfPolyline>(three_d.data).flags = 8;
  DxfEntity fitted = MakePolyline("1", {P("0", "0")}, false);
  std::get<DxfPolyline>(fitted.data).vertices[0].flags = 1;
  DxfEntity arrayed = MakeInsert("1", "A", P("0", "0"));
  std::get<DxfInsert>(arrayed.data).columns = 2;
  DxfEntity attributed = MakeInsert("1", "A", P("0", "0"));
  std::get<DxfInsert>(attributed.data).attributes.push_back({});
  DxfEntity other;
  other.data = DxfOther{"LWPOLYLINE"};
  DxfEntity off = MakePoint("1", P("0", "0"));
  off.colour = 257;
  DxfEntity odd_alignment = MakeText("1", P("0", "0"), D("1"), "x");
  std::get<DxfText>(odd_alignment.data).vertical_alignment = 4;
  std::get<DxfText>(odd_alignment.data).alignment_point = P("1", "1");
  DxfEntity unanchored = MakeText("1", P("0", "0"), D("1"), "x");
  std::get<DxfText>(unanchored.data).horizontal_alignment = 1;

  const std::vector<Case> cases = {
      {"a colour past the table",
       in_entities([off](DxfWriter& w) { w.Entity(off); }),
       "POINT on layer '1': colour 257 is no index of DXF's colours"},
      {"a text outside ASCII", in_entities([](DxfWriter& w) {
         w.Entity(MakeText("1", P("0", "0"), D("1"),
                           "Gr\xC3\xB6\xC3\x9F"
                           "e"));
       }),
       "TEXT on layer '1' 'Gr\\xC3\\xB6\\xC3\\x9Fe' has a byte outside "
       "printable ASCII"},
      {"a text ending in a blank", in_entities([](DxfWriter& w) {
         w.Entity(MakeText("1", P("0", "0"), D("1"), "Size: "));
       }),
       "ends in a blank"},
      {"a zero height", in_entities([](DxfWriter& w) {
         w.Entity(MakeText("1", P("0", "0"), D("0"), "x"));
       }),
       "height 0 is not positive"},
      {"an alignment DXF lacks",
       in_entities([&](DxfWriter& w) { w.Entity(odd_alignment); }),
       "alignment 0/4"},
      {"an aligned text without its point",
       in_entities([&](DxfWriter& w) { w.Entity(unanchored); }),
       "an aligned text needs its alignment point (groups 11/21/31)"},
      {"a layer with a blank", in_entities([](DxfWriter& w) {
         w.Entity(MakePoint("grade points", P("0", "0")));
       }),
       "POINT's layer 'grade points' has a blank"},
      {"an empty layer",
       in_entities([](DxfWriter& w) { w.Entity(MakePoint("", P("0", "0"))); }),
       "POINT's layer is empty"},
      {"a 3-D polyline", in_entities([&](DxfWriter& w) { w.Entity(three_d); }),
       "flags 8; only open (0) and closed (1) polylines are written"},
      {"a polyline without vertices",
       in_entities([](DxfWriter& w) { w.Entity(MakePolyline("1", {}, true)); }),
       "has no vertex"},
      {"a fitted vertex", in_entities([&](DxfWriter& w) { w.Entity(fitted); }),
       "a vertex with flags 1"},
      {"an INSERT of no block", in_entities([](DxfWriter& w) {
         w.Entity(MakeInsert("1", "B", P("0", "0")));
       }),
       "block 'B' is not written before it"},
      {"an INSERT array", in_entities([&](DxfWriter& w) { w.Entity(arrayed); }),
       "only one column and one row"},
      {"an INSERT with attributes",
       in_entities([&](DxfWriter& w) { w.Entity(attributed); }),
       "attributes are not written"},
      {"another entity", in_entities([&](DxfWriter& w) { w.Entity(other); }),
       "LWPOLYLINE entities are not written"},
      {"a block inserting itself",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.BeginBlock("A", "1", P("0", "0"));
         w.Entity(MakeInsert("1", "A", P("0", "0")));
       },
       "block 'A' is not written before it"},
      {"a block twice",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.BeginBlock("A", "1", P("0", "0"));
         w.EndBlock();
         w.BeginBlock("a", "1", P("0", "0"));
       },
       "BLOCK 'a' is written twice"},
      {"a block name with a blank",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.BeginBlock("FRONT PIECE", "1", P("0", "0"));
       },
       "a block name 'FRONT PIECE' has a blank"},
      {"a block inside a block",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.BeginBlock("A", "1", P("0", "0"));
         w.BeginBlock("B", "1", P("0", "0"));
       },
       "BLOCK 'B' inside BLOCK A"},
      {"a block outside BLOCKS",
       [](DxfWriter& w) {
         w.BeginSection("ENTITIES");
         w.BeginBlock("A", "1", P("0", "0"));
       },
       "BLOCK 'A' outside BLOCKS"},
      {"ENDSEC inside a block",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.BeginBlock("A", "1", P("0", "0"));
         w.EndSection();
       },
       "ENDSEC inside BLOCK A"},
      {"ENDBLK outside a block",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.EndBlock();
       },
       "ENDBLK outside a block"},
      {"an entity outside a section",
       [](DxfWriter& w) { w.Entity(MakePoint("1", P("0", "0"))); },
       "outside a block and the ENTITIES section"},
      {"an entity in BLOCKS outside a block",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.Entity(MakePoint("1", P("0", "0")));
       },
       "outside a block and the ENTITIES section"},
      {"sections out of order",
       [](DxfWriter& w) {
         w.BeginSection("BLOCKS");
         w.EndSection();
         w.BeginSection("HEADER");
       },
       "SECTION HEADER after a later or the same section"},
      {"a section twice",
       [](DxfWriter& w) {
         w.BeginSection("ENTITIES");
         w.EndSection();
         w.BeginSection("ENTITIES");
       },
       "after a later or the same section"},
      {"a section of another kind",
       [](DxfWriter& w) { w.BeginSection("OBJECTS"); }, "no section 'OBJECTS'"},
      {"a section inside a section",
       [](DxfWriter& w) {
         w.BeginSection("HEADER");
         w.BeginSection("BLOCKS");
       },
       "begun inside another section"},
      {"ENDSEC outside a section", [](DxfWriter& w) { w.EndSection(); },
       "ENDSEC outside a section"},
      {"a section left open", [](DxfWriter& w) { w.BeginSection("HEADER"); },
       "a section is not ended before EOF"},
      {"a header variable outside HEADER",
       [](DxfWriter& w) {
         w.BeginSection("TABLES");
         w.HeaderVariable({"$INSUNITS", {{70, "4"}}, {}});
       },
       "outside HEADER"},
      {"a header variable without '$'",
       [](DxfWriter& w) {
         w.BeginSection("HEADER");
         w.HeaderVariable({"INSUNITS", {{70, "4"}}, {}});
       },
       "does not begin with '$'"},
      {"a header value in group 0",
       [](DxfWriter& w) {
         w.BeginSection("HEADER");
         w.HeaderVariable({"$X", {{0, "EOF"}}, {}});
       },
       "groups 0 and 9 belong to the file's structure"},
      {"a header value no number",
       [](DxfWriter& w) {
         w.BeginSection("HEADER");
         w.HeaderVariable({"$INSUNITS", {{70, "mm"}}, {}});
       },
       "group 70 holds a whole number; 'mm' is not a whole number"},
      {"a header value of no group",
       [](DxfWriter& w) {
         w.BeginSection("HEADER");
         w.HeaderVariable({"$X", {{5000, "1"}}, {}});
       },
       "5000 is not a DXF group code"},
      {"a layer table outside TABLES",
       [](DxfWriter& w) {
         w.BeginSection("HEADER");
         w.LayerTable({"1"});
       },
       "the layer table outside TABLES"},
      {"a layer twice in the table",
       [](DxfWriter& w) {
         w.BeginSection("TABLES");
         w.LayerTable({"1", "2", "1"});
       },
       "layer '1' is in the layer table twice"},
      {"the first error is kept",
       [](DxfWriter& w) {
         w.BeginSection("NOPE");
         w.BeginSection("HEADER");
         w.EndBlock();
       },
       "no section 'NOPE'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DxfWriter writer(2);
    c.calls(writer);
    std::string bytes = "untouched";
    InterchangeError error;
    EXPECT_FALSE(writer.Finish(&bytes, &error));
    EXPECT_EQ(bytes, "untouched");
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.message.find(c.error), std::string::npos) << error.message;
  }
}

TEST(DxfWriterTest, FailsAtTheFirstRefusedCall) {
  DxfWriter writer;
  writer.BeginSection("ENTITIES");
  EXPECT_TRUE(writer.ok());
  writer.Entity(MakePoint("", P("0", "0")));
  EXPECT_FALSE(writer.ok());
}

TEST(DxfWriterTest, FinishesOnce) {
  DxfWriter writer;
  std::string bytes;
  InterchangeError error;
  ASSERT_TRUE(writer.Finish(&bytes, &error));
  EXPECT_EQ(bytes, Crlf("  0\nEOF\n"));
  EXPECT_FALSE(writer.Finish(&bytes, &error));
  EXPECT_NE(error.message.find("already finished"), std::string::npos);
}

TEST(DxfWriterTest, RefusesBlockFlagsInADocument) {
  DxfDocument document;
  document.blocks.resize(1);
  document.blocks[0].name = "A";
  document.blocks[0].flags = 4;
  std::string bytes;
  InterchangeError error;
  EXPECT_FALSE(WriteDxf(document, 0, &bytes, &error));
  EXPECT_NE(error.message.find("flags 4; only 0 is written"), std::string::npos)
      << error.message;
}

}  // namespace
}  // namespace tolvan::interchange
