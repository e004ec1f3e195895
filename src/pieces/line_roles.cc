/*
 * Decides which line of a piece is its boundary, and on which layer and in which role each line is
 * exported. ShapesOf first reduces a graded piece, or a grade file with its output plan, to one
 * LineShape a line, in line order. ClassifyLines then works on these shapes alone, so both sources
 * follow the same rules, and the indexes it stores are indexes into the piece's lines. It picks
 * the boundary before it assigns layers, since the boundary is exempt from the layer options.
 */
#include "pieces/line_roles.h"

#include "interchange/text.h"
#include "model/point_list.h"
#include "model/points.h"
#include "pieces/piece_mapping.h"

namespace tolvan::interchange {
namespace {

// Twice the area of the polygon of `count` vertices at `at(v)`'s base
// position, without sign.
template <typename At>
Int128 DoubleArea(std::size_t count, At at) {
  // The shoelace sum: the edges' cross products, the last vertex joined to the first by the
  // modulo. Corners (0,0), (10,0), (10,5), (0,5) add 0 + 50 + 50 + 0 = 100, twice the area of 50.
  // The sign tells only the direction of drawing, so it is dropped at the end.
  Int128 sum = 0;
  for (std::size_t v = 0; v < count; ++v) {
    const auto [ax, ay] = at(v);
    const auto [bx, by] = at((v + 1) % count);
    // Widened before multiplying, so that the products are worked out in 128 bits and not in the
    // coordinates' own type.
    sum += Int128{ax} * by - Int128{bx} * ay;
  }
  return sum < 0 ? -sum : sum;
}

// Whether the last point of line `l` repeats its first in every size of
// `doc`, as `plan` places them; false where a position cannot be worked
// out.
bool RepeatsFirstInEverySize(const QRVGradeFile& doc, const OutputPlan& plan,
                             std::size_t l) {
  // The line must have a point, or this index wraps around; ShapeOf asks only for lines of two or
  // more.
  const std::size_t last = doc.lines[l]->points.size() - 1;
  // Sizes count from 1 here. One size in which the ends part is enough to keep the line open.
  for (int size = 1; size <= doc.size_count; ++size) {
    OutputPosition first, end;
    if (!plan.HasGrowth(l, 0, size, UngradedRule::kDisplay) ||
        !plan.HasGrowth(l, last, size, UngradedRule::kDisplay) ||
        !plan.Position(l, 0, size, &first, UngradedRule::kDisplay) ||
        !plan.Position(l, last, size, &end, UngradedRule::kDisplay) ||
        first != end) {
      return false;
    }
  }
  return true;
}

// The largest closed line of at least three vertices that `takes`.
template <typename Takes>
std::optional<std::size_t> Largest(std::span<const LineShape> lines,
                                   Takes takes) {
  std::optional<std::size_t> best;
  // Below any area, so that a closed line of area 0 can still be chosen.
  Int128 best_area = -1;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const LineShape& line = lines[l];
    if (!line.closed || line.vertices < 3 || !takes(line)) continue;
    // Strictly greater: of lines of equal area, the first in the piece wins.
    if (line.double_area > best_area) {
      best = l;
      best_area = line.double_area;
    }
  }
  return best;
}

// ", closed lines: types 'A', ' '" or nothing when there is none.
std::string ClosedLineTypes(std::span<const LineShape> lines) {
  std::string types;
  for (const LineShape& line : lines) {
    if (!line.closed || line.vertices < 3) continue;
    // Appended, not concatenated: GCC 12 at -O3 warns falsely
    // (-Wrestrict) on the concatenation.
    std::string type = "'";
    type += line.type;
    type += '\'';
    // Each type is listed once: closed lines of types A, A and blank give " (closed lines of types
    // 'A', ' ')". The search includes the quotes, so it matches a whole entry.
    if (types.find(type) != std::string::npos) continue;
    if (!types.empty()) types += ", ";
    types += type;
  }
  return types.empty() ? std::string(" (it has no such line of any type)")
                       : " (closed lines of types " + types + ")";
}

bool ChooseBoundary(std::span<const LineShape> lines,
                    const LineRoleOptions& options, LineRoles* roles,
                    LineRoleError* error) {
  // A type asked for is binding: when no closed line has it, the choice fails and does not fall
  // back on the default below. The error's leading true marks a failure caused by an option, false
  // one of the piece itself.
  if (options.boundary_type) {
    const char type = *options.boundary_type;
    roles->boundary = Largest(
        lines, [type](const LineShape& line) { return line.type == type; });
    if (roles->boundary) return true;
    *error = {true, "--boundary '" + std::string(1, type) +
                        "': the piece has no closed line of type '" +
                        std::string(1, type) + "' with at least three points" +
                        ClosedLineTypes(lines)};
    return false;
  }
  // A closed line of type ' ' is preferred even when one of another type is larger; the other
  // types count only when there is none.
  roles->boundary =
      Largest(lines, [](const LineShape& line) { return line.type == ' '; });
  if (!roles->boundary) {
    roles->boundary = Largest(lines, [](const LineShape&) { return true; });
  }
  if (roles->boundary) return true;
  *error = {false,
            "the piece has no closed line of at least three points, so "
            "it has no boundary to export (a line is closed when its "
            "records end in CLOSED, or when its last point repeats its "
            "first in every size); --boundary T chooses the boundary "
            "among the closed lines by line type, and --layer T=N puts "
            "the other lines on other layers"};
  return false;
}

bool CheckLayers(const LineRoleOptions& options, LineRoleError* error) {
  for (const auto& [type, layer] : options.line_layers) {
    if (!IsLineLayer(layer)) {
      *error = {true, "--layer " + std::string(1, type) + "=" +
                          std::to_string(layer) +
                          ": lines other than the boundary go on layers " +
                          LineLayerList()};
      return false;
    }
  }
  return true;
}

void AssignLayers(std::span<const LineShape> lines,
                  const LineRoleOptions& options, LineRoles* roles) {
  roles->roles.assign(lines.size(), LineRole::kPolyline);
  roles->layers.assign(lines.size(), kInternalLineLayer);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    // An empty boundary equals no index, so after a failed choice every line goes through the
    // rules below. The boundary skips them: a --layer for its type does not move it.
    if (l == roles->boundary) {
      roles->roles[l] = LineRole::kBoundary;
      roles->layers[l] = kBoundaryLayer;
      continue;
    }
    const char type = lines[l].type;
    bool mapped = false;
    // No break: if a type is mapped more than once, the last mapping holds.
    for (const auto& [mapped_type, layer] : options.line_layers) {
      if (mapped_type == type) {
        roles->layers[l] = layer;
        mapped = true;
      }
    }
    // One-point lines of the notch and drill-hole types go to their layers
    // as POINTs unless --layer puts their type elsewhere.
    if (!mapped && lines[l].vertices == 1) {
      if (type == kDefaultNotchType) roles->layers[l] = kNotchLayer;
      if (type == kDefaultDrillHoleType) roles->layers[l] = kDrillHoleLayer;
    }
    // Tested on the final layer, mapped or default. A line of several vertices on a point layer
    // stays a polyline.
    if (IsPointLayer(roles->layers[l]) && lines[l].vertices == 1) {
      roles->roles[l] = LineRole::kPoint;
    }
  }
}

}  // namespace

LineShape ShapeOf(const GradedLine& line) {
  LineShape shape{line.type, line.closed, line.vertices.size(), 0};
  // Closure is taken from the line as it stands; its ends are not compared. An open line keeps
  // area 0.
  if (line.closed) {
    shape.double_area = DoubleArea(line.vertices.size(), [&](std::size_t v) {
      return std::pair(line.vertices[v].x, line.vertices[v].y);
    });
  }
  return shape;
}

LineShape ShapeOf(const QRVGradeFile& doc, const OutputPlan& plan,
                  std::size_t l) {
  const QRVPointList& line = *doc.lines[l];
  const std::size_t count = line.points.size();
  LineShape shape{line.line_type, line.closure == kClosureClosed, count, 0};
  if (count == 0) return shape;
  // The cheap comparison of the ends' own positions comes first; the plan is asked about every
  // size only when they coincide.
  if (!shape.closed && count >= 2) {
    const QRVPoint& first = *line.points.front();
    const QRVPoint& last = *line.points.back();
    if (first.x == last.x && first.y == last.y &&
        RepeatsFirstInEverySize(doc, plan, l)) {
      shape.closed = true;
      // The repeated point is not a corner of its own: a triangle stored as four points counts
      // three vertices, and two coinciding points count one, too few for a boundary.
      --shape.vertices;
    }
  }
  if (shape.closed) {
    shape.double_area = DoubleArea(shape.vertices, [&](std::size_t v) {
      return std::pair(line.points[v]->x, line.points[v]->y);
    });
  }
  return shape;
}

std::optional<char> ParseBoundaryType(std::string_view text,
                                      std::string* error) {
  // Exactly one char, a space included; an empty text is refused. The error is written only on
  // refusal.
  if (text.size() == 1) return text.front();
  *error =
      "--boundary " + QuoteForMessage(text) + ": a line type is one character";
  return std::nullopt;
}

bool ClassifyLines(std::span<const LineShape> lines,
                   const LineRoleOptions& options, LineRoles* roles,
                   LineRoleError* error) {
  *roles = LineRoles();
  // Both checks run whatever the other gives, and the roles are filled in even on failure. When
  // both fail, the boundary's error is the one reported.
  const bool chosen = ChooseBoundary(lines, options, roles, error);
  LineRoleError layer_error;
  const bool layers = CheckLayers(options, &layer_error);
  if (chosen && !layers) *error = std::move(layer_error);
  // A --layer that is no line layer leaves every line on its default layer.
  AssignLayers(lines, layers ? options : LineRoleOptions{}, roles);
  return chosen && layers;
}

std::vector<LineShape> ShapesOf(const GradedPiece& piece) {
  std::vector<LineShape> shapes;
  shapes.reserve(piece.lines.size());
  for (const GradedLine& line : piece.lines) shapes.push_back(ShapeOf(line));
  return shapes;
}

std::vector<LineShape> ShapesOf(const QRVGradeFile& doc,
                                const OutputPlan& plan) {
  std::vector<LineShape> shapes;
  shapes.reserve(doc.lines.size());
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    shapes.push_back(ShapeOf(doc, plan, l));
  }
  return shapes;
}

}  // namespace tolvan::interchange
