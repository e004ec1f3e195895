// Writing DXF files of the R12 (AC1009) entity set that pattern receivers
// read: SECTION/ENDSEC, HEADER, an optional TABLES section with a layer
// table, BLOCKS with BLOCK/ENDBLK, POLYLINE/VERTEX/SEQEND, POINT, TEXT,
// LINE, INSERT, EOF. The bytes go to a string, or in blocks to a sink as
// they are written (a temporary file that ReplaceFile of
// output/replace_file.h moves into place once it is whole).
//
// Every byte written is printable ASCII (0x20-0x7E) or the line end, CR LF
// (text.h says why). A text or name with another byte is refused, never
// changed: a caller that wants such a text written maps it first with
// MapToPrintableAscii (text.h), which says whether it changed anything.
// Numbers are exact Decimals written in the shortest exact text, with at
// least the minimum number of decimals given (MinimumDecimals of units.h:
// 2 for millimetres, 4 for inches). Group codes are right-aligned in three
// columns, as most writers do. No handles are written (R12 needs none).
#ifndef TOLVAN_INTERCHANGE_DXF_WRITER_H_
#define TOLVAN_INTERCHANGE_DXF_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "interchange/block_sink.h"
#include "interchange/dxf_document.h"
#include "interchange/length_text.h"
#include "interchange/text.h"
#include "interchange/units.h"

namespace tolvan::interchange {

// Writes a DXF file call by call. The first call that is refused (a value
// that cannot be written, a call out of order) records an error, and every
// call after it does nothing; Finish reports it. So a caller makes all its
// calls and checks once.
//
// Order: sections HEADER, TABLES, BLOCKS, ENTITIES, each at most once and
// in that order (any may be left out), then Finish. Header variables go in
// HEADER, the layer table in TABLES, blocks in BLOCKS; entities go in a
// block or in ENTITIES. An INSERT must name a block already ended, so a
// block cannot insert itself.
class DxfWriter {
 public:
  // With a sink, the bytes go to it in blocks as they are written, and
  // Finish hands it the rest; a sink that refuses a block fails the writer.
  explicit DxfWriter(int min_decimals = 0, BlockSink sink = {});
  DxfWriter(const DxfWriter&) = delete;
  DxfWriter& operator=(const DxfWriter&) = delete;

  // `name` is "HEADER", "TABLES", "BLOCKS" or "ENTITIES".
  void BeginSection(std::string_view name);
  void EndSection();

  // "9 $NAME" and its groups. The name starts with '$'; the groups' codes
  // are not 0 or 9, and their values are as their codes want them.
  void HeaderVariable(const DxfHeaderVariable& variable);

  // A line-type table with CONTINUOUS and a layer table with `layers`
  // (colour 7, line type CONTINUOUS), for generic CAD programs.
  void LayerTable(const std::vector<std::string>& layers);

  // BLOCK (flags 0) ... ENDBLK.
  void BeginBlock(std::string_view name, std::string_view layer,
                  const DxfPoint& base);
  void EndBlock();

  // One entity. Written are: a POLYLINE of at least one vertex, open or
  // closed (flags 0 or 1, vertex flags 0, bulges allowed), with its VERTEX
  // list and SEQEND; a POINT; a TEXT of positive height, with rotation and
  // alignment when they are not the defaults (72 from 0 to 5, 73 from 0 to
  // 3, and then an alignment point); a LINE; an INSERT of scale and rotation as
  // given, one column and one row, no attributes. A colour other than
  // kColourByLayer is written as group 62. An extrusion other than (0,
  // 0, 1) is written as groups 210/220/230. Other entities are refused.
  void Entity(const DxfEntity& entity);

  // The entities of pattern pieces, written without building a DxfEntity:
  // the same bytes as Entity of MakePolyline, MakePoint and MakeText (z 0,
  // no bulges, the default extrusion), with the points' x and y given as
  // number texts (LengthText's, or Decimal's with the writer's decimals),
  // which are written as they are, and the colour as DxfEntity's.
  void Polyline(std::string_view layer, const NumberPairs& vertices,
                bool closed, int colour = kColourByLayer);
  void Point(std::string_view layer, const NumberPairs& points,
             std::size_t index);
  void Text(std::string_view layer, const NumberPairs& points,
            std::size_t index, const Decimal& height, std::string_view text,
            int colour = kColourByLayer);

  // Ends the file with EOF. Returns true and the whole file in `bytes` (with
  // a sink: the sink has it all, and `bytes` may be null), or false and the
  // first error of any call (the message names the item and the value
  // refused); `bytes` is then left as it was.
  bool Finish(std::string* bytes, InterchangeError* error);

  bool ok() const { return !failed_; }

 private:
  enum class Section { kNone, kHeader, kTables, kBlocks, kEntities, kDone };

  bool Fail(std::string message);
  bool Expect(bool condition, std::string message) {
    return condition || Fail(std::move(message));
  }
  bool CheckName(std::string_view what, std::string_view name);
  bool CheckText(std::string_view what, std::string_view text);
  bool CheckColour(std::string_view what, int colour);
  void Group(int code, std::string_view value);
  void Integer(int code, std::int64_t value);
  void Real(int code, const Decimal& value);
  void Coordinates(int code, const DxfPoint& point);
  void WriteEntity(const DxfEntity& entity, std::string_view kind);
  bool CheckPlaneEntity(std::string_view kind, std::string_view layer);
  void PlaneCoordinates(const NumberPairs& points, std::size_t index);
  // Hands a full buffer to the sink.
  void Spill();

  int min_decimals_;
  std::string zero_;  // The text of 0.
  Section section_ = Section::kNone;
  Section last_section_ = Section::kNone;
  bool in_block_ = false;
  std::string block_name_;
  std::string block_layer_;
  std::unordered_set<std::string> blocks_;  // Blocks begun, names in upper
                                            // case.
  std::unordered_set<std::string> ended_;   // Blocks ended, likewise.
  BlockOutput output_;
  std::string& out_ = output_.text();
  bool failed_ = false;
  std::string error_;
};

// Writes `document`: HEADER with its variables (empty when it has none),
// TABLES with its layer table when it has one, BLOCKS (block flags must be
// 0), ENTITIES, EOF. Skipped sections are not written. Returns false with
// the first value refused, as DxfWriter does.
bool WriteDxf(const DxfDocument& document, int min_decimals, std::string* bytes,
              InterchangeError* error);

// The header variables for generic CAD programs: $ACADVER AC1009, $INSUNITS
// (4 millimetres, 1 inches) and $MEASUREMENT (1 metric, 0 English). Not for
// pattern receivers, which want an empty header.
std::vector<DxfHeaderVariable> GenericCadHeader(LengthSystem system);

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_DXF_WRITER_H_
