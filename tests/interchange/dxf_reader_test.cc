#include "interchange/dxf_reader.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/dxf_writer.h"
#include "interchange/interchange_testing.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::Crlf;
using interchange_testing::D;
using interchange_testing::P;

// Lines joined with LF, so that a line's number is its index plus one.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

DxfDocument Read(const std::string& bytes) {
  return interchange_testing::ReadOrFail(&ReadDxf, bytes);
}

// A file with every part the reader reads or passes over; the comments give
// the lines of each row.
// clang-format off
const std::vector<std::string> kEverything = {
    "999", "written by hand",                                   // 1-2
    "  0", "SECTION", "  2", "HEADER",                          // 3-6
    "  9", "$ACADVER", "  1", "AC1009",                         // 7-10
    "  9", "$INSUNITS", " 70", "     4",                        // 11-14
    "  9", "$EXTMIN", " 10", "1e+20", " 20", "-1e+20",          // 15-20
    "  0", "ENDSEC",                                            // 21-22
    "  0", "SECTION", "  2", "CLASSES",                         // 23-26
    "  0", "CLASS", "  1", "X",                                 // 27-30
    "  0", "ENDSEC",                                            // 31-32
    "  0", "SECTION", "  2", "TABLES",                          // 33-36
    "  0", "TABLE", "  2", "LTYPE", " 70", "1",                 // 37-42
    "  0", "LTYPE", "  2", "CONTINUOUS",                        // 43-46
    "  0", "ENDTAB",                                            // 47-48
    "  0", "TABLE", "  2", "LAYER", " 70", "2",                 // 49-54
    "  0", "LAYER", "  2", "1", " 62", "7",                     // 55-60
    "  0", "LAYER", "  2", " grade ",                           // 61-64
    "  0", "ENDTAB",                                            // 65-66
    "  0", "ENDSEC",                                            // 67-68
    "  0", "SECTION", "  2", "BLOCKS",                          // 69-72
    "  0", "BLOCK", "  8", "1", "  2", "FRONT", " 70", "0",     // 73-80
    " 10", "5", " 20", "6", " 30", "0", "  3", "FRONT",         // 81-88
    "  0", "POLYLINE", "  5", "2A", "  8", "1", " 66", "1",     // 89-96
    " 70", "1", " 30", "0.5",                                   // 97-100
    "  0", "VERTEX", "  8", "1", " 10", "0.0", " 20", "0.0",    // 101-108
    " 42", "-0.25",                                             // 109-110
    "  0", "VERTEX", "  8", "1", " 10", "100.125", " 20", "0",  // 111-118
    " 70", "0",                                                 // 119-120
    "  0", "VERTEX", "  8", "1", " 10", "100.125", " 20", "50", // 121-128
    "  0", "SEQEND", "  8", "1",                                // 129-132
    "  0", "POINT", "  8", "2", " 10", "1.5", " 20", "-2.5",    // 133-140
    " 30", "0",                                                 // 141-142
    "  0", "TEXT", "  8", "2", " 10", "1.5", " 20", "-2.5",     // 143-150
    " 40", "2.5", "  1", "  # 1", " 50", "90", " 72", "1",      // 151-158
    " 11", "2", " 21", "3", " 73", "2",                         // 159-164
    "  0", "LINE", "  8", "7", " 10", "1", " 20", "2",          // 165-172
    " 11", "3", " 21", "4", " 31", "5",                         // 173-178
    "  0", "LWPOLYLINE", "  8", "9", " 90", "2", " 10", "1",    // 179-186
    "  0", "ENDBLK", "  8", "1",                                // 187-190
    "  0", "ENDSEC",                                            // 191-192
    "  0", "SECTION", "  2", "ENTITIES",                        // 193-196
    "  0", "INSERT", "  8", "1", " 66", "1", "  2", "FRONT",    // 197-204
    " 10", "0", " 20", "0", " 41", "2", " 50", "45",            // 205-212
    "210", "0", "220", "0", "230", "-1",                        // 213-218
    "  0", "ATTRIB", "  8", "15", "  2", "TAG", "  1", "value", // 219-226
    "  0", "SEQEND",                                            // 227-228
    "  0", "CIRCLE", " 10", "0", " 40", "1",                    // 229-234
    "  0", "ENDSEC",                                            // 235-236
    "  0", "SECTION", "  2", "OBJECTS",                         // 237-240
    "  0", "DICTIONARY", "  3", "ACAD_GROUP",                   // 241-244
    "  0", "ENDSEC",                                            // 245-246
    "  0", "EOF",                                               // 247-248
    "anything after EOF is not read", "odd",                    // 249-250
    "lines"};
// clang-format on

TEST(DxfReaderTest, ReadsEveryPartOfTheSubset) {
  const DxfDocument document = Read(Lines(kEverything));

  ASSERT_EQ(document.header.size(), 3u);
  EXPECT_EQ(document.header[0].name, "$ACADVER");
  EXPECT_EQ(document.header[0].values, (std::vector<DxfValue>{{1, "AC1009"}}));
  EXPECT_EQ(document.header[0].line.number, 7);
  EXPECT_EQ(document.HeaderInteger("$insunits"), 4);
  EXPECT_EQ(document.HeaderInteger("$ACADVER"), std::nullopt);
  EXPECT_EQ(document.HeaderInteger("$NONE"), std::nullopt);
  EXPECT_EQ(document.header[2].values,
            (std::vector<DxfValue>{{10, "1e+20"}, {20, "-1e+20"}}));
  EXPECT_EQ(document.skipped_sections,
            (std::vector<std::string>{"CLASSES", "OBJECTS"}));
  EXPECT_EQ(document.layers, (std::vector<std::string>{"1", "grade"}));

  ASSERT_EQ(document.blocks.size(), 1u);
  const DxfBlock& block = document.blocks[0];
  EXPECT_EQ(document.FindBlock("front"), &block);
  EXPECT_EQ(block.name, "FRONT");
  EXPECT_EQ(block.layer, "1");
  EXPECT_EQ(block.base, P("5", "6"));
  EXPECT_EQ(block.line.number, 73);
  ASSERT_EQ(block.entities.size(), 5u);

  const DxfEntity& outline = block.entities[0];
  EXPECT_EQ(outline.kind(), "POLYLINE");
  EXPECT_EQ(outline.line.number, 89);
  const auto& polyline = std::get<DxfPolyline>(outline.data);
  EXPECT_TRUE(polyline.closed());
  EXPECT_EQ(polyline.elevation, D("0.5"));
  ASSERT_EQ(polyline.vertices.size(), 3u);
  EXPECT_EQ(polyline.vertices[0].bulge, D("-0.25"));
  EXPECT_EQ(polyline.vertices[1].position, P("100.125", "0"));
  EXPECT_EQ(polyline.vertices[2].position, P("100.125", "50"));
  EXPECT_EQ(polyline.vertices[2].line.number, 121);

  const DxfEntity& point = block.entities[1];
  EXPECT_EQ(point.layer, "2");
  EXPECT_EQ(std::get<DxfPointEntity>(point.data).position, P("1.5", "-2.5"));

  const auto& text = std::get<DxfText>(block.entities[2].data);
  EXPECT_EQ(text.text, "  # 1");  // Leading blanks of a text are kept.
  EXPECT_EQ(text.height, D("2.5"));
  EXPECT_EQ(text.rotation, D("90"));
  EXPECT_EQ(text.horizontal_alignment, 1);
  EXPECT_EQ(text.vertical_alignment, 2);
  EXPECT_EQ(text.alignment_point, P("2", "3"));

  const auto& line = std::get<DxfLine>(block.entities[3].data);
  EXPECT_EQ(line.start, P("1", "2"));
  EXPECT_EQ(line.end, (DxfPoint{D("3"), D("4"), D("5")}));

  // A LWPOLYLINE is read as a POLYLINE of its vertices, and named as
  // itself.
  const DxfEntity& lightweight = block.entities[4];
  EXPECT_EQ(lightweight.kind(), "LWPOLYLINE");
  EXPECT_TRUE(std::get<DxfPolyline>(lightweight.data).lightweight);
  EXPECT_EQ(lightweight.layer, "9");
  EXPECT_EQ(lightweight.line.number, 179);
  const auto& vertices = std::get<DxfPolyline>(lightweight.data).vertices;
  ASSERT_EQ(vertices.size(), 1u);
  EXPECT_EQ(vertices[0].position, P("1", "0"));

  ASSERT_EQ(document.entities.size(), 2u);
  const DxfEntity& inserted = document.entities[0];
  EXPECT_EQ(inserted.extrusion, (DxfPoint{D("0"), D("0"), D("-1")}));
  const auto& insert = std::get<DxfInsert>(inserted.data);
  EXPECT_EQ(insert.block, "FRONT");
  EXPECT_EQ(insert.x_scale, D("2"));
  EXPECT_EQ(insert.y_scale, D("1"));
  EXPECT_EQ(insert.rotation, D("45"));
  ASSERT_EQ(insert.attributes.size(), 1u);
  EXPECT_EQ(insert.attributes[0].layer, "15");
  EXPECT_EQ(insert.attributes[0].tag, "TAG");
  EXPECT_EQ(insert.attributes[0].text, "value");
  EXPECT_EQ(insert.attributes[0].line.number, 219);
  EXPECT_EQ(document.entities[1].kind(), "CIRCLE");
  EXPECT_EQ(document.entities[1].layer, "0");
}

// The bytes of a string, a few at a time.
class SlowSource : public ByteSource {
 public:
  SlowSource(std::string bytes, std::size_t chunk)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  long Read(char* buffer, std::size_t size, std::string*) override {
    const std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
    bytes_.copy(buffer, n, pos_);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

TEST(DxfReaderTest, ReadsAStreamAsItReadsTheBytes) {
  const std::string everything = Lines(kEverything);
  const std::string truncated = everything.substr(0, everything.size() / 2);
  for (const std::size_t chunk : {1u, 3u, 4096u}) {
    SlowSource source(everything, chunk);
    DxfDocument document;
    InterchangeError error;
    ASSERT_TRUE(ReadDxf(&source, &document, &error)) << error.ToString();
    EXPECT_EQ(document, Read(everything));
    // The error of a stream is that of the bytes.
    SlowSource cut(truncated, chunk);
    InterchangeError from_bytes;
    EXPECT_FALSE(ReadDxf(&cut, &document, &error));
    EXPECT_FALSE(ReadDxf(truncated, &document, &from_bytes));
    EXPECT_EQ(error.ToString(), from_bytes.ToString());
  }
}

// With a block sink, each block reaches the sink as soon as it is read,
// in file order, and the document holds the rest: the same document once
// the blocks are put back, from the bytes or a stream of any chunks. A
// file that fails after some blocks fails as it does without a sink, those
// blocks handed on.
TEST(DxfReaderTest, HandsEachBlockToItsSinkOnceItIsRead) {
  const std::string everything = Lines(kEverything);
  const DxfDocument whole = Read(everything);
  ASSERT_FALSE(whole.blocks.empty());
  for (const std::size_t chunk : {0u, 1u, 7u, 4096u}) {
    SCOPED_TRACE(chunk);
    DxfDocument document;
    std::vector<DxfBlock> blocks;
    std::vector<std::size_t> entities_then;  // The document's, at each block.
    const DxfBlockSink sink = [&](DxfBlock&& block) {
      entities_then.push_back(document.entities.size());
      blocks.push_back(std::move(block));
    };
    InterchangeError error;
    SlowSource source(everything, chunk);
    ASSERT_TRUE(chunk == 0 ? ReadDxf(everything, &document, sink, &error)
                           : ReadDxf(&source, &document, sink, &error))
        << error.ToString();
    EXPECT_TRUE(document.blocks.empty());
    EXPECT_EQ(blocks.size(), whole.blocks.size());
    // BLOCKS comes before ENTITIES: no entity was read when a block came.
    for (const std::size_t count : entities_then) EXPECT_EQ(count, 0u);
    document.blocks = std::move(blocks);
    EXPECT_EQ(document, whole);
  }
  // Cut inside ENTITIES, after every block: the blocks were handed on, and
  // the error is the one without a sink.
  const std::size_t entities = everything.find("ENTITIES");
  ASSERT_NE(entities, std::string::npos);
  const std::string cut = everything.substr(0, entities + 12);
  DxfDocument document;
  InterchangeError expected;
  ASSERT_FALSE(ReadDxf(cut, &document, &expected));
  std::size_t handed = 0;
  InterchangeError error;
  EXPECT_FALSE(ReadDxf(
      cut, &document, [&handed](DxfBlock&&) { ++handed; }, &error));
  EXPECT_EQ(error.ToString(), expected.ToString());
  EXPECT_EQ(handed, whole.blocks.size());
}

TEST(DxfReaderTest, ToleratesCrLfAndBlanksAtLineEnds) {
  std::vector<std::string> padded;
  for (const std::string& line : kEverything) padded.push_back(line + " \t ");
  const DxfDocument plain = Read(Lines(kEverything));
  const DxfDocument crlf = Read(Crlf(Lines(kEverything)));
  const DxfDocument blanks = Read(Crlf(Lines(padded)));
  EXPECT_EQ(crlf, plain);
  EXPECT_EQ(blanks, plain);
  EXPECT_EQ(blanks.blocks[0].entities[0].line.number, 89);
  // A last line without its line end is read too.
  EXPECT_EQ(Read("  0\r\nEOF"), DxfDocument());
  EXPECT_EQ(Read("  0\nEOF\r"), DxfDocument());
}

TEST(DxfReaderTest, ReadsBackWhatTheWriterWrites) {
  DxfDocument document = interchange_testing::SamplePieces();
  document.header = GenericCadHeader(LengthSystem::kMetric);
  document.layers = {"1", "2", "3", "7", "8"};
  // Every optional part the writer writes.
  DxfEntity text = MakeText("15", P("1", "2"), D("3"), " indented");
  std::get<DxfText>(text.data).rotation = D("-30.5");
  std::get<DxfText>(text.data).horizontal_alignment = 4;
  std::get<DxfText>(text.data).alignment_point = P("7", "8");
  DxfEntity flipped = MakePolyline("8", {P("0", "0"), P("1", "1")}, false);
  flipped.extrusion = {D("0"), D("0"), D("-1")};
  std::get<DxfPolyline>(flipped.data).vertices[1].bulge = D("1");
  std::get<DxfPolyline>(flipped.data).elevation = D("2");
  DxfEntity insert = MakeInsert("1", "FRONT", P("10", "-10"));
  std::get<DxfInsert>(insert.data).y_scale = D("0.5");
  std::get<DxfInsert>(insert.data).z_scale = D("3");
  document.entities.push_back(text);
  document.entities.push_back(flipped);
  document.entities.push_back(insert);

  for (const int decimals : {0, 2, 4}) {
    SCOPED_TRACE(decimals);
    std::string bytes;
    InterchangeError error;
    ASSERT_TRUE(WriteDxf(document, decimals, &bytes, &error))
        << error.ToString();
    const DxfDocument back = Read(bytes);
    EXPECT_EQ(back, document);
    std::string again;
    ASSERT_TRUE(WriteDxf(back, decimals, &again, &error));
    EXPECT_EQ(again, bytes);
  }
}

TEST(DxfTokenizerTest, GivesGroupsWithTheirLines) {
  const std::string bytes = Lines({"999", "a comment", "  0", "SECTION", " 10",
                                   "  1.5  ", "  1", "  text", "1000", ""});
  DxfTokenizer tokens(bytes);
  DxfGroup group;
  ASSERT_TRUE(tokens.Next(&group));
  EXPECT_EQ(group.code, 0);
  EXPECT_EQ(group.value, "SECTION");
  EXPECT_EQ(group.line, 3);
  ASSERT_TRUE(tokens.Next(&group));
  EXPECT_EQ(group.code, 10);
  EXPECT_EQ(group.value, "1.5");  // A number without its blanks.
  EXPECT_EQ(group.line, 5);
  ASSERT_TRUE(tokens.Next(&group));
  EXPECT_EQ(group.value, "  text");  // A text keeps its leading blanks.
  ASSERT_TRUE(tokens.Next(&group));
  EXPECT_EQ(group.code, 1000);
  EXPECT_EQ(group.value, "");
  EXPECT_FALSE(tokens.Next(&group));
  EXPECT_FALSE(tokens.failed());
}

std::vector<std::string> InEntities(std::vector<std::string> lines) {
  lines.insert(lines.begin(), {"  0", "SECTION", "  2", "ENTITIES"});
  return lines;
}

TEST(DxfReaderTest, ReadsALwpolylineAsAPolylineOfItsVertices) {
  const DxfDocument document = Read(Lines(InEntities(
      {"  0",   "LWPOLYLINE", "  8", "1",   " 90",    "3",   " 70",
       "1",     " 38",        "2.5", " 10", "0",      " 20", "0",
       " 10",   "10.25",      " 20", "0",   " 42",    "0.5", " 10",
       "10.25", " 20",        "-4",  "  0", "ENDSEC", "  0", "EOF"})));
  ASSERT_EQ(document.entities.size(), 1u);
  const auto& polyline = std::get<DxfPolyline>(document.entities[0].data);
  EXPECT_TRUE(polyline.closed());
  EXPECT_EQ(polyline.elevation, D("2.5"));
  ASSERT_EQ(polyline.vertices.size(), 3u);
  EXPECT_EQ(polyline.vertices[0].position, P("0", "0"));
  EXPECT_EQ(polyline.vertices[1].position, P("10.25", "0"));
  EXPECT_EQ(polyline.vertices[1].bulge, D("0.5"));
  EXPECT_EQ(polyline.vertices[2].position, P("10.25", "-4"));
  EXPECT_EQ(polyline.vertices[2].bulge, D("0"));
}

TEST(DxfReaderTest, ReportsEveryErrorWithItsLine) {
  const std::vector<interchange_testing::ReadErrorCase> cases = {
      {"an empty file", "", 0, "the file is empty"},
      {"no EOF", Lines(InEntities({"  0", "ENDSEC"})), 6,
       "the file ends without EOF"},
      {"a truncated file", Lines(InEntities({"  0", "POINT", " 10", "1.0"})), 1,
       "SECTION 'ENTITIES' has no ENDSEC (the file ends at line 8)"},
      {"an odd number of lines",
       Lines(InEntities({"  0", "POINT", " 10", "1.0", "  0"})), 9,
       "group 0 has no value line: the file ends after an odd number of "
       "lines"},
      {"a POLYLINE without SEQEND before ENDSEC",
       Lines(InEntities({"  0", "POLYLINE", "  0", "VERTEX", "  0", "ENDSEC",
                         "  0", "EOF"})),
       5, "POLYLINE has no SEQEND (found 'ENDSEC' at line 9)"},
      {"a POLYLINE without SEQEND before another entity",
       Lines(InEntities({"  0", "POLYLINE", "  0", "VERTEX", "  0", "POINT"})),
       5, "POLYLINE has no SEQEND (found 'POINT' at line 9)"},
      {"a POLYLINE cut off",
       Lines(InEntities({"  0", "POLYLINE", "  0", "VERTEX", " 10", "1"})), 5,
       "POLYLINE has no SEQEND (the file ends at line 10)"},
      {"an INSERT's attributes without SEQEND",
       Lines(InEntities(
           {"  0", "INSERT", " 66", "1", "  0", "ATTRIB", "  0", "ENDSEC"})),
       5, "INSERT with attributes (group 66) has no SEQEND (found 'ENDSEC'"},
      {"a SECTION without ENDSEC",
       Lines({"  0", "SECTION", "  2", "BLOCKS", "  0", "SECTION", "  2",
              "ENTITIES", "  0", "ENDSEC", "  0", "EOF"}),
       1, "SECTION 'BLOCKS' has no ENDSEC (found 'SECTION' at line 5)"},
      {"a HEADER without ENDSEC",
       Lines({"  0", "SECTION", "  2", "HEADER", "  9", "$X", "  1", "y", "  0",
              "EOF"}),
       1, "SECTION 'HEADER' has no ENDSEC (found 'EOF' at line 9)"},
      {"a skipped section without ENDSEC",
       Lines({"  0", "SECTION", "  2", "OBJECTS", "  0", "X"}), 1,
       "SECTION 'OBJECTS' has no ENDSEC (the file ends at line 6)"},
      {"a SECTION without a name", Lines({"  0", "SECTION", "  0", "ENDSEC"}),
       1, "SECTION has no name: group 0 at line 3 where group 2 belongs"},
      {"a SECTION cut before its name", Lines({"  0", "SECTION"}), 1,
       "SECTION has no name (group 2) (the file ends at line 2)"},
      {"a second ENTITIES section",
       Lines(InEntities({"  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES",
                         "  0", "ENDSEC", "  0", "EOF"})),
       7, "a second SECTION 'ENTITIES' (the first begins at line 1)"},
      {"a non-numeric coordinate",
       Lines(InEntities({"  0", "POINT", " 10", "abc"})), 8,
       "group 10 holds a number; 'abc' is not a number: no digits"},
      {"a decimal comma", Lines(InEntities({"  0", "POINT", " 20", "1,5"})), 8,
       "',' where the decimal point belongs"},
      {"a non-numeric flag",
       Lines(InEntities({"  0", "POLYLINE", " 70", "one"})), 8,
       "group 70 holds a whole number; 'one' is not a whole number"},
      {"a flag with a point",
       Lines(InEntities({"  0", "POLYLINE", " 70", "1.0"})), 8,
       "'1.0' is not a whole number"},
      {"a flag out of range",
       Lines(InEntities({"  0", "POLYLINE", " 70", "70000"})), 8,
       "group 70 holds a 16-bit number; '70000' is out of range"},
      {"a number in a passed-over entity",
       Lines(InEntities({"  0", "CIRCLE", " 40", "r"})), 8,
       "group 40 holds a number"},
      {"a coordinate that cannot be held exactly",
       Lines(InEntities(
           {"  0", "POINT", " 10", "0.1234567890123456789012345678901"})),
       8,
       "POINT at line 5, group 10: '0.1234567890123456789012345678901' "
       "has more than 30 significant digits"},
      {"a value no group code holds", Lines({"0", "SECTION", "SECTION", "  0"}),
       3, "a group code belongs here: 'SECTION' is not a whole number"},
      {"a first line that is no group code", Lines({"SECTION", "  0"}), 1,
       "not a DXF file: it begins with 'SECTION', where a DXF begins with a "
       "group code"},
      {"a first group outside a section", Lines({"5", "x", "0", "EOF"}), 1,
       "not a DXF file: it begins with group 5 outside a section"},
      {"a group code of no group", Lines({"5000", "x"}), 1,
       "5000 is not a DXF group code"},
      {"a negative group code", Lines({"-1", "x"}), 1,
       "-1 is not a DXF group code"},
      {"a group outside a section", Lines({"  2", "HEADER"}), 1,
       "group 2 outside a section"},
      {"an entity outside a section", Lines({"  0", "POINT"}), 1,
       "'POINT' outside a section"},
      {"a LWPOLYLINE's vertex without its group 10",
       Lines(InEntities({"  0", "LWPOLYLINE", " 20", "1", " 10", "2"})), 5,
       "LWPOLYLINE at line 5: a vertex's group 20 or 42 before its group 10"},
      {"a VERTEX without its POLYLINE", Lines(InEntities({"  0", "VERTEX"})), 5,
       "VERTEX without its POLYLINE"},
      {"a SEQEND alone", Lines(InEntities({"  0", "SEQEND"})), 5,
       "SEQEND without its POLYLINE"},
      {"an ATTRIB alone", Lines(InEntities({"  0", "ATTRIB"})), 5,
       "ATTRIB without its INSERT"},
      {"a group where an entity belongs", Lines(InEntities({"  8", "1"})), 5,
       "group 8 where an entity belongs (group 0)"},
      {"a BLOCK in ENTITIES", Lines(InEntities({"  0", "BLOCK"})), 5,
       "BLOCK in the ENTITIES section"},
      {"an ENDBLK in ENTITIES", Lines(InEntities({"  0", "ENDBLK"})), 5,
       "ENDBLK in the ENTITIES section"},
      {"a BLOCK without a name",
       Lines({"  0", "SECTION", "  2", "BLOCKS", "  0", "BLOCK", "  8", "1",
              "  0", "ENDBLK"}),
       5, "BLOCK has no name (group 2)"},
      {"a BLOCK without ENDBLK",
       Lines({"  0", "SECTION", "  2", "BLOCKS", "  0", "BLOCK", "  2", "A",
              "  0", "POINT", "  0", "ENDSEC"}),
       5, "BLOCK 'A' has no ENDBLK (found 'ENDSEC' at line 11)"},
      {"a BLOCK inside a BLOCK",
       Lines({"  0", "SECTION", "  2", "BLOCKS", "  0", "BLOCK", "  2", "A",
              "  0", "BLOCK", "  2", "B"}),
       5, "BLOCK 'A' has no ENDBLK (found 'BLOCK' at line 9)"},
      {"an ENDBLK without its BLOCK",
       Lines({"  0", "SECTION", "  2", "BLOCKS", "  0", "ENDBLK"}), 5,
       "'ENDBLK' in the BLOCKS section outside a BLOCK"},
      {"a TABLE without ENDTAB",
       Lines({"  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER",
              "  0", "LAYER", "  2", "1", "  0", "ENDSEC"}),
       5, "TABLE 'LAYER' has no ENDTAB (found 'ENDSEC' at line 13)"},
      {"an entry outside a TABLE",
       Lines({"  0", "SECTION", "  2", "TABLES", "  0", "LAYER"}), 5,
       "'LAYER' in the TABLES section outside a TABLE"},
      {"a header group before a variable",
       Lines({"  0", "SECTION", "  2", "HEADER", " 70", "1"}), 5,
       "group 70 in the HEADER section before the first variable name"},
      {"an entity in the HEADER",
       Lines({"  0", "SECTION", "  2", "HEADER", "  0", "POINT"}), 5,
       "'POINT' in the HEADER section"},
      {"a binary file", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), 1,
       "a binary DXF file"},
      {"CR LF lines count as lines",
       Crlf(Lines(InEntities({"  0", "POINT", " 10", "x"}))), 8,
       "'x' is not a number"},
  };
  interchange_testing::ExpectReadErrors(&ReadDxf, cases);
}

TEST(DxfReaderTest, ReadsTheMinimalFileOfAPiece) {
  // Sections may be empty, and a file may hold nothing at all.
  const DxfDocument document = Read(Lines(
      {"  0",     "SECTION",  "  2",    "HEADER", "  0",    "ENDSEC", "  0",
       "SECTION", "  2",      "BLOCKS", "  0",    "ENDSEC", "  0",    "SECTION",
       "  2",     "ENTITIES", "  0",    "ENDSEC", "  0",    "EOF"}));
  EXPECT_EQ(document, DxfDocument());
  EXPECT_EQ(Read(Lines({"  0", "eof"})), DxfDocument());
}

}  // namespace
}  // namespace tolvan::interchange
