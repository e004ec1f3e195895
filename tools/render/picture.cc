/*
 * Works out what a picture shows: where each point lies in the drawn sizes, which style a line
 * takes and where the marks go. Positions reads the plan through FromPlan and holds one size at a
 * time, and a Nest keeps it together with the plan and sizes it refers to. RolesOf and StyleOf
 * settle the look of the lines; BaseMarks and RingSpots combine the plan's roles with the chosen
 * mark set. Lines and points are addressed by index throughout, so the document must not change
 * while these objects are in use.
 */
#include "render/picture.h"

#include <string>

#include "model/point_list.h"
#include "model/points.h"
#include "render/palette.h"

namespace tolvan::render {
namespace {

// The position of point `index` of `line` in `size`; not placed when it
// does not fit 32 bits or a growth table it reads lacks the size.
Spot FromPlan(const OutputPlan& plan, std::size_t line, std::size_t index,
              int size) {
  OutputPosition position;
  if (!plan.HasGrowth(line, index, size, UngradedRule::kDisplay) ||
      !plan.Position(line, index, size, &position, UngradedRule::kDisplay)) {
    // A default Spot has `placed` false; its 0, 0 is no position and must not be drawn or added to
    // a box.
    return {};
  }
  return {position.x, position.y, true};
}

}  // namespace

// line_start_ holds running totals, so that all points of a size fit in one flat row. Lines of 3,
// 0 and 5 points start at 0, 3 and 3, and point 2 of the third line is row_[5]. Going through
// every size here leaves the last one in row_.
Positions::Positions(const QRVGradeFile& doc, const OutputPlan& plan,
                     const std::vector<int>& sizes)
    : doc_(doc), plan_(plan), sizes_(sizes) {
  std::size_t points = 0;
  line_start_.reserve(doc.lines.size());
  for (const auto& line : doc.lines) {
    line_start_.push_back(points);
    points += line->points.size();
  }
  row_.resize(points);
  for (std::size_t s = 0; s < sizes_.size(); ++s) {
    FillRow(s);
    for (const Spot& spot : row_) {
      if (spot.placed) {
        box_.Add(spot.x, spot.y);
      } else {
        ++unplaced_;
      }
    }
  }
}

// Const, yet it overwrites the mutable row_, so two threads must not use one Positions at once.
// `spot` walks the row in the order that line_start_ was counted in; the two loops have to agree.
void Positions::FillRow(std::size_t size_ordinal) const {
  const int size = sizes_[size_ordinal];
  Spot* spot = row_.data();
  for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
    const QRVPointList& line = *doc_.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i, ++spot) {
      *spot = FromPlan(plan_, l, i, size);
    }
  }
  row_size_ = size_ordinal;
}

Spot Positions::Of(std::size_t size_ordinal, std::size_t line,
                   std::size_t index) const {
  if (size_ordinal == row_size_) return row_[line_start_[line] + index];
  return FromPlan(plan_, line, index, sizes_[size_ordinal]);
}

std::vector<int> SizesOf(const QRVGradeFile& doc,
                         const std::vector<int>& wanted) {
  // Sizes are numbered from 1, whereas the ordinals used elsewhere index the returned vector from
  // 0. Wanted sizes keep their order and their duplicates, and those out of range are dropped:
  // with a count of 5, {3, 9, 1} gives {3, 1}. The result can be empty.
  const int count = std::min(doc.size_count, kMaxSizes);
  std::vector<int> sizes;
  if (wanted.empty()) {
    for (int size = 1; size <= count; ++size) sizes.push_back(size);
    return sizes;
  }
  for (const int size : wanted) {
    if (size >= 1 && size <= count) sizes.push_back(size);
  }
  return sizes;
}

const LineStyle& StyleOf(const QRVGradeFile& doc,
                         const interchange::LineRoles& roles, std::size_t l) {
  // The boundary is tested first, so a boundary of type 'G' is drawn as the solid outline. A line
  // without a role falls through to the other styles.
  if (l < roles.roles.size() &&
      roles.roles[l] == interchange::LineRole::kBoundary) {
    return kOutline;
  }
  if (l < doc.lines.size() && doc.lines[l]->line_type == 'G') return kGLine;
  return kInternal;
}

// The vector from SizesOf is a temporary. The constructor called here copies it into the member
// `sizes` before `positions` takes a reference to that member, so the declaration order of the
// members matters.
Nest::Nest(const QRVGradeFile& doc_in, const RenderOptions& options)
    : Nest(doc_in, PlanModeOf(options.stage), options.highest_number,
           SizesOf(doc_in, options.sizes)) {}

interchange::LineRoles RolesOf(const QRVGradeFile& doc, const OutputPlan& plan,
                               const interchange::LineRoles* given) {
  // Roles belong to lines by index, so a list of any other length cannot be matched and is
  // ignored.
  if (given != nullptr && given->roles.size() == doc.lines.size()) {
    return *given;
  }
  interchange::LineRoles roles;
  interchange::LineRoleError no_boundary;
  (void)interchange::ClassifyLines(interchange::ShapesOf(doc, plan), {}, &roles,
                                   &no_boundary);
  return roles;
}

bool IsClosingCopy(const QRVPointList& line, std::size_t index) {
  // The only point of a line is both first and last; the test for index 0 keeps it from counting
  // as its own copy.
  if (index == 0 || index + 1 != line.points.size()) return false;
  const QRVPoint& first = *line.points.front();
  const QRVPoint& last = *line.points[index];
  // Both IsGraded tests must stay ahead of the casts to QRVGPoint. Growth is compared as well,
  // because a point that starts at the same place but grows differently is a point of its own.
  return first.IsGraded() && last.IsGraded() && first.x == last.x &&
         first.y == last.y &&
         static_cast<const QRVGPoint&>(first).growth.entries() ==
             static_cast<const QRVGPoint&>(last).growth.entries();
}

std::vector<BaseMark> BaseMarks(const Picture& picture) {
  std::vector<BaseMark> marks;
  if (picture.options.marks == MarkSet::kNone) return marks;
  const QRVGradeFile& doc = picture.doc;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      if (IsClosingCopy(line, i)) continue;
      const QRVPoint& point = *line.points[i];
      const OutputRole role = picture.nest.plan.Role(l, i);
      if (role == OutputRole::kGraded) {
        marks.push_back({MarkKind::kGraded, point.x, point.y});
      } else if (role == OutputRole::kPromoted) {
        marks.push_back({MarkKind::kPromoted, point.x, point.y});
      }
      // Independent of the role, so one point can give two marks, and an ungraded corner still
      // gets its dot.
      if (AttributeHasAny(point, "N")) {
        marks.push_back({MarkKind::kCorner, point.x, point.y});
      }
    }
  }
  return marks;
}

std::vector<Spot> RingSpots(const Picture& picture, std::size_t s) {
  std::vector<Spot> spots;
  const MarkSet marks = picture.options.marks;
  // Base rings go with kGraded and rings in a size with the other mark sets, so a mismatch of the
  // two tests means none here. kNone with a size ordinal passes that comparison and needs the
  // second test.
  if ((s == kBaseRings) != (marks == MarkSet::kGraded) ||
      marks == MarkSet::kNone) {
    return spots;
  }
  const QRVGradeFile& doc = picture.doc;
  const Nest& nest = picture.nest;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      if (nest.plan.Role(l, i) != OutputRole::kUngraded) continue;
      if (s == kBaseRings) {
        spots.push_back({line.points[i]->x, line.points[i]->y, true});
        continue;
      }
      const Spot spot = nest.positions.At(s, l, i);
      if (spot.placed) spots.push_back(spot);
    }
  }
  return spots;
}

// at_base must have been filled for every drawn size before this is called, since the index is not
// checked.
std::string Picture::SizeOrBaseColour(std::size_t s) const {
  return at_base[s] ? "#000000" : SizeColour(s, nest.sizes.size());
}

}  // namespace tolvan::render
