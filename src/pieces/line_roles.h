// The roles of a piece's lines: which line is the boundary (the outline),
// which one-point lines are notches and drill holes, and which layer every
// other line goes on. One classification, which the export writes the DXF
// by and the render draws and names the lines by, so that the outline of a
// picture is the boundary of the export. docs/export.md describes the rule.
#ifndef TOLVAN_PIECES_LINE_ROLES_H_
#define TOLVAN_PIECES_LINE_ROLES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/decimal.h"
#include "model/grade_file.h"
#include "output/plan.h"
#include "pieces/piece_description.h"

namespace tolvan::interchange {

// What the classification reads of a line.
struct LineShape {
  char type = ' ';
  // Closed by its closing record, or by a last point that repeats the first
  // in its base position and in every size (a closing copy, which is then
  // no vertex): GradedLine::closed.
  bool closed = false;
  std::size_t vertices = 0;  // Without a closing copy.
  // Twice the area of a closed line at its base positions, without sign;
  // 0 for an open line.
  Int128 double_area = 0;
  friend bool operator==(const LineShape&, const LineShape&) = default;
};

// The shape of a described line.
LineShape ShapeOf(const GradedLine& line);
// The shape of line `l` of `doc` as `plan` describes it: the shape of the
// line DescribePiece makes of it, without working out every position. A
// line without points has no vertex. A closing copy whose positions cannot
// all be worked out (which DescribePiece refuses) is taken as a vertex.
LineShape ShapeOf(const QRVGradeFile& doc, const OutputPlan& plan,
                  std::size_t l);

// What a line becomes in the DXF.
enum class LineRole : std::uint8_t {
  kBoundary,  // The outline, on layer 1.
  kPolyline,  // A polyline on its layer.
  kPoint,     // A one-point line on a point layer: a POINT there (notch,
              // drill hole).
};

struct LineRoleOptions {
  // The line type whose largest closed line is the boundary (`--boundary
  // T`); nullopt for the default choice (blank type first, then any).
  std::optional<char> boundary_type;
  // Line type -> layer for the lines other than the boundary (`--layer
  // T=N`, the last for a type counts); default 8.
  std::span<const std::pair<char, int>> line_layers;
};

struct LineRoles {
  // The boundary: the closed line of at least three vertices and of the
  // largest area at its base positions (the first of equal ones) among
  // those of blank type, else among all, or among those of the
  // boundary_type asked for. nullopt when there is none.
  std::optional<std::size_t> boundary;
  // Per line, as the lines were given.
  std::vector<LineRole> roles;
  // Per line: 1 for the boundary; the --layer of its type; 4 for a
  // one-point line of type 'N', 13 for one of type 'D'; else 8.
  std::vector<int> layers;
};

// Why the classification found no boundary or refused an option. `option`
// is set for a --boundary type without such a line and for a --layer that
// is no line layer: a usage error. Else the piece has no closed line of at
// least three vertices.
struct LineRoleError {
  bool option = false;
  std::string message;
};

// The line type that `--boundary TEXT` names: TEXT's one character;
// nullopt, with the reason in `error`, for any other text.
std::optional<char> ParseBoundaryType(std::string_view text,
                                      std::string* error);

// Classifies `lines`. False, with the reason, when there is no boundary
// (the roles still set: no line is the boundary) or a --layer is no line
// layer (then the reason names it, after the boundary's when both fail).
bool ClassifyLines(std::span<const LineShape> lines,
                   const LineRoleOptions& options, LineRoles* roles,
                   LineRoleError* error);

// The lines of a described piece, in its order.
std::vector<LineShape> ShapesOf(const GradedPiece& piece);
// Every line of `doc` (lines without points too) as `plan` describes it:
// the same roles, line for line, as those of the piece DescribePiece makes
// of it, whose lines are those with points.
std::vector<LineShape> ShapesOf(const QRVGradeFile& doc,
                                const OutputPlan& plan);

}  // namespace tolvan::interchange

#endif  // TOLVAN_PIECES_LINE_ROLES_H_
