// The part of a DXF drawing that pattern pieces use: the R12 (AC1009)
// entities POLYLINE (with its VERTEX list), POINT, TEXT, LINE and INSERT,
// the curves ARC, CIRCLE, ELLIPSE and SPLINE (read, not written),
// in BLOCKs and in the ENTITIES section, the header variables and the layer
// table. The reader (dxf_reader.h) fills it from a file; the writer
// (dxf_writer.h) writes it. Every number is an exact Decimal, as the file
// wrote it.
#ifndef TOLVAN_INTERCHANGE_DXF_DOCUMENT_H_
#define TOLVAN_INTERCHANGE_DXF_DOCUMENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "interchange/decimal.h"
#include "interchange/text.h"

namespace tolvan::interchange {

// What the value of a group holds, by its group code.
enum class DxfValueType { kString, kReal, kInteger16, kInteger32, kInteger64 };

// The value type of group code `code`, or nullopt when no DXF group has that
// code. Integer values of 16 and 32 bits may be written signed or unsigned.
std::optional<DxfValueType> DxfGroupValueType(int code);

// Checks a group value as its code wants it: a number text for reals, a
// whole number in range for integers (blanks around a number allowed), any
// text for strings. Sets `error` and returns false otherwise.
bool CheckDxfGroupValue(int code, std::string_view value, std::string* error);

struct DxfPoint {
  Decimal x;
  Decimal y;
  Decimal z;
  friend bool operator==(const DxfPoint&, const DxfPoint&) = default;
};

// One group of a header variable's value, its text as the file has it (a
// number's text trimmed of blanks).
struct DxfValue {
  int code = 0;
  std::string text;
  friend bool operator==(const DxfValue&, const DxfValue&) = default;
};

// A header variable: "9 $NAME" and the groups after it.
struct DxfHeaderVariable {
  std::string name;  // With its '$', e.g. "$INSUNITS".
  std::vector<DxfValue> values;
  SourceLine line;
  friend bool operator==(const DxfHeaderVariable&,
                         const DxfHeaderVariable&) = default;
};

struct DxfVertex {
  DxfPoint position;
  Decimal bulge;  // Group 42: 0 for a straight segment to the next vertex.
  int flags = 0;  // Group 70.
  SourceLine line;
  friend bool operator==(const DxfVertex&, const DxfVertex&) = default;
};

// POLYLINE and its VERTEX list up to SEQEND (or a LWPOLYLINE, read as
// one). The vertices' own layers are not kept: they belong to the
// polyline's.
struct DxfPolyline {
  int flags = 0;      // Group 70: 1 closed, 8 a 3-D polyline, ...
  Decimal elevation;  // Group 30.
  std::vector<DxfVertex> vertices;
  bool lightweight = false;  // Read from a LWPOLYLINE.
  bool closed() const { return (flags & 1) != 0; }
  friend bool operator==(const DxfPolyline&, const DxfPolyline&) = default;
};

struct DxfPointEntity {
  DxfPoint position;
  friend bool operator==(const DxfPointEntity&,
                         const DxfPointEntity&) = default;
};

struct DxfText {
  DxfPoint position;             // Groups 10/20/30: the start of the base line.
  Decimal height;                // Group 40.
  std::string text;              // Group 1, as the file has it.
  Decimal rotation;              // Group 50, degrees.
  int horizontal_alignment = 0;  // Group 72: 0 left.
  int vertical_alignment = 0;    // Group 73: 0 base line.
  // Groups 11/21/31: where an aligned text is anchored (72 or 73 not 0).
  std::optional<DxfPoint> alignment_point;
  friend bool operator==(const DxfText&, const DxfText&) = default;
};

struct DxfLine {
  DxfPoint start;  // Groups 10/20/30.
  DxfPoint end;    // Groups 11/21/31.
  friend bool operator==(const DxfLine&, const DxfLine&) = default;
};

// An ATTRIB that followed an INSERT (group 66 = 1), up to its SEQEND.
struct DxfAttribute {
  std::string layer;
  std::string tag;   // Group 2.
  std::string text;  // Group 1.
  SourceLine line;
  friend bool operator==(const DxfAttribute&, const DxfAttribute&) = default;
};

struct DxfInsert {
  std::string block;                          // Group 2.
  DxfPoint position;                          // Groups 10/20/30.
  Decimal x_scale = Decimal::FromInteger(1);  // Group 41.
  Decimal y_scale = Decimal::FromInteger(1);  // Group 42.
  Decimal z_scale = Decimal::FromInteger(1);  // Group 43.
  Decimal rotation;                           // Group 50, degrees.
  int columns = 1;                            // Group 70.
  int rows = 1;                               // Group 71.
  std::vector<DxfAttribute> attributes;
  friend bool operator==(const DxfInsert&, const DxfInsert&) = default;
};

// ARC: centre (10/20/30), radius (40), start and end angle (50/51, degrees,
// counter-clockwise).
struct DxfArc {
  DxfPoint centre;
  Decimal radius;
  Decimal start_angle;
  Decimal end_angle;
  friend bool operator==(const DxfArc&, const DxfArc&) = default;
};

// CIRCLE: centre (10/20/30) and radius (40).
struct DxfCircle {
  DxfPoint centre;
  Decimal radius;
  friend bool operator==(const DxfCircle&, const DxfCircle&) = default;
};

// ELLIPSE: centre (10/20/30), the end of the major axis relative to it
// (11/21/31), the ratio of minor to major axis (40), and the start and end
// parameter (41/42, radians; both 0 when the file gives none, a whole
// ellipse).
struct DxfEllipse {
  DxfPoint centre;
  DxfPoint major;
  Decimal ratio;
  Decimal start;
  Decimal end;
  friend bool operator==(const DxfEllipse&, const DxfEllipse&) = default;
};

// SPLINE: flags (70: 1 closed, 2 periodic, 4 rational, 8 planar), degree
// (71), the counts the file states (72 knots, 73 control points, 74 fit
// points), and the values as they come: knots (40), weights (41), control
// points (10/20/30) and fit points (11/21/31).
struct DxfSpline {
  int flags = 0;
  int degree = 0;
  int knot_count = 0;
  int control_count = 0;
  int fit_count = 0;
  std::vector<Decimal> knots;
  std::vector<Decimal> weights;
  std::vector<DxfPoint> control;
  std::vector<DxfPoint> fit;
  friend bool operator==(const DxfSpline&, const DxfSpline&) = default;
};

// An entity of another kind (HATCH, 3DFACE, ...): only
// its kind, layer and line are kept.
struct DxfOther {
  std::string kind;
  friend bool operator==(const DxfOther&, const DxfOther&) = default;
};

using DxfEntityData =
    std::variant<DxfPolyline, DxfPointEntity, DxfText, DxfLine, DxfInsert,
                 DxfArc, DxfCircle, DxfEllipse, DxfSpline, DxfOther>;

// Group 62 when a file gives none: the entity takes its layer's colour.
inline constexpr int kColourByLayer = 256;

struct DxfEntity {
  std::string layer = "0";  // Group 8; "0" when the file gives none.
  // Group 62: an index of DXF's colour table (1-255; 0 is the block's
  // colour), or kColourByLayer.
  int colour = kColourByLayer;
  // Groups 210/220/230: the normal of the entity's plane, (0, 0, 1) unless
  // the entity lies in another coordinate system.
  DxfPoint extrusion = {Decimal(), Decimal(), Decimal::FromInteger(1)};
  DxfEntityData data;
  SourceLine line;

  // "POLYLINE" ("LWPOLYLINE" when read from one), "POINT", "TEXT", "LINE",
  // "INSERT", "ARC", "CIRCLE", "ELLIPSE", "SPLINE", or the kind of an other
  // entity.
  std::string_view kind() const;
  friend bool operator==(const DxfEntity&, const DxfEntity&) = default;
};

struct DxfBlock {
  std::string name;         // Group 2.
  std::string layer = "0";  // Group 8.
  DxfPoint base;            // Groups 10/20/30.
  int flags = 0;            // Group 70.
  std::vector<DxfEntity> entities;
  SourceLine line;
  friend bool operator==(const DxfBlock&, const DxfBlock&) = default;
};

struct DxfDocument {
  std::vector<DxfHeaderVariable> header;
  // Names of the layer table's entries, in file order. The writer writes a
  // TABLES section only when there are any.
  std::vector<std::string> layers;
  std::vector<DxfBlock> blocks;
  std::vector<DxfEntity> entities;
  // Sections the reader passed over, e.g. "CLASSES", "OBJECTS"; a writer
  // writes none.
  std::vector<std::string> skipped_sections;

  // The first block or header variable of that name, without case (DXF
  // names do not tell case apart); null when there is none.
  const DxfBlock* FindBlock(std::string_view name) const;
  const DxfHeaderVariable* FindHeaderVariable(std::string_view name) const;
  // The value of an integer header variable such as "$INSUNITS": nullopt
  // when it is missing or its first group is not an integer.
  std::optional<std::int64_t> HeaderInteger(std::string_view name) const;

  friend bool operator==(const DxfDocument&, const DxfDocument&) = default;
};

// Entities as the writers of pattern pieces need them, on `layer`, with the
// default extrusion.
DxfEntity MakePolyline(std::string_view layer,
                       const std::vector<DxfPoint>& vertices, bool closed);
DxfEntity MakePoint(std::string_view layer, const DxfPoint& position);
DxfEntity MakeText(std::string_view layer, const DxfPoint& position,
                   const Decimal& height, std::string_view text);
DxfEntity MakeLine(std::string_view layer, const DxfPoint& start,
                   const DxfPoint& end);
DxfEntity MakeInsert(std::string_view layer, std::string_view block,
                     const DxfPoint& position);

// A point in the plane (z = 0).
inline DxfPoint PlanePoint(const Decimal& x, const Decimal& y) {
  return {x, y, Decimal()};
}

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_DXF_DOCUMENT_H_
