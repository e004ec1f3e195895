// The piece a grade file describes, as the export writes it and the import
// reads it back: its lines with their vertices, rule numbers and the
// position of every vertex in every size (GradedPiece), built from a document
// and its output plan (DescribePiece) or from a file run through the
// conversion (DescribeConversion).
#ifndef TOLVAN_PIECES_PIECE_DESCRIPTION_H_
#define TOLVAN_PIECES_PIECE_DESCRIPTION_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/grade_file.h"
#include "output/plan.h"
#include "plugin/run.h"

namespace tolvan::interchange {

// One point of a line as the described file has it.
struct GradedVertex {
  int x = 0;  // The base position: the point record's x and y.
  int y = 0;
  bool corner = false;  // "N" in the attribute code.
  int rule = -1;        // The file's rule number; -1 for an ungraded point.
  friend bool operator==(const GradedVertex&, const GradedVertex&) = default;
};

// One line: its vertices in record order, and each vertex's position in
// every size.
struct GradedLine {
  char type = ' ';      // The line type character.
  bool closed = false;  // Closed back to its first vertex.
  std::vector<GradedVertex> vertices;
  // Vertex v in size s (0-based) at positions[v * sizes + s].
  std::vector<OutputPosition> positions;
  friend bool operator==(const GradedLine&, const GradedLine&) = default;
};

// A graded piece as a file describes it: what an export writes and what an
// import reads back. A closed line holds no copy of its first vertex: a
// line the file closes with a closing record, or with a last point that
// equals its first in base position and in every size, is one closed line
// of the other points.
struct GradedPiece {
  std::string piece_name;  // Header text 1 without its padding.
  std::string style_name;  // Header text 2 without its padding.
  bool mirrored = false;   // The header's mirrored flag.
  // The header's and size table's fields that no DXF or RUL item carries,
  // each named with its value ("header text 3 'FABRIC A'"); blank texts and
  // zero numbers left out.
  std::vector<std::string> not_carried;
  std::vector<std::string> size_names;  // Without their padding.
  std::vector<GradedLine> lines;        // Lines with at least one point.
  int rule_count = 0;  // Rule numbers the file gives out: 1 to rule_count.
  // The first size (0-based) in which every point with a rule sits at its
  // base position; nullopt when there is none.
  std::optional<std::size_t> base_size;

  std::size_t size_count() const { return size_names.size(); }
  const OutputPosition& Position(std::size_t line, std::size_t vertex,
                                 std::size_t size) const {
    return lines[line].positions[vertex * size_count() + size];
  }
  friend bool operator==(const GradedPiece&, const GradedPiece&) = default;
};

// The piece that `plan` describes for `doc`: its lines with their points,
// rule numbers (plan.Rule) and the position of every point in every size
// (plan.Position under the display rule, so that a point the file leaves
// ungraded sits where InterpolateGrowth puts it between its graded
// neighbours). The closing copy of an explicitly closed line is dropped, and
// its rule with it. Returns false with the reason in `error` for a piece of
// no size or more than kMaxRulSizes sizes, a graded point without growth for
// every size, or a position that does not fit 32 bits.
bool DescribePiece(const QRVGradeFile& doc, const OutputPlan& plan,
                   GradedPiece* piece, std::string* error);

// The piece a grade file describes once `tolvan convert` has run on it:
// the file at `input_path` loaded, normalised and planned exactly as a
// conversion does it (through RunConversion, writing nothing), and the
// piece described as the converted file holds it, or as loaded when the
// file needs no conversion.
struct DescribedRun {
  RunOutcome run;  // The conversion's outcome (result 1 or 2 when it ran).
  // The conversion would write a file, or needs none: there is a piece.
  bool convertible = false;
  bool as_converted = false;  // Else described as loaded.
  bool described = false;     // `piece` holds it; else `error` says why.
  // The conversion gave a piece of one size a second, a copy of the first
  // (the one-size extension); `piece` has both.
  bool size_added = false;
  GradedPiece piece;
  std::string error;
};
DescribedRun DescribeConversion(const char* input_path);

// The piece of its first size only: what a piece of one size is, once the
// copy that the one-size extension added is taken away. Its base size is
// the first, when it was.
void KeepFirstSize(GradedPiece* piece);

}  // namespace tolvan::interchange

#endif  // TOLVAN_PIECES_PIECE_DESCRIPTION_H_
