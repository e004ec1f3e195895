// How a normalised document appears in the file written from it: which
// points carry a rule number and growth records, their rule numbers, the
// graded neighbours of promoted points, and every written point's position
// in every size. The writer and the renderer share it, so a drawing shows
// the piece exactly as the converted file describes it.
#ifndef TOLVAN_OUTPUT_PLAN_H_
#define TOLVAN_OUTPUT_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/layout.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"

namespace tolvan {

// What a point of the model becomes in the written file.
enum class OutputRole : std::uint8_t {
  kUngraded,  // No rule number and no growth records.
  kPromoted,  // Ungraded in the model, written as graded: growth from its
              // graded neighbours.
  kGraded,    // Graded in the model; written with its own growth.
};

// The role of point `index` of `line`. An ungraded point is promoted when
// its attribute code holds any of "AN12345", or, on a line whose type is not
// 'G', when it is the line's first point, or the last point of an open line.
OutputRole RoleInOutput(const QRVPointList& line, std::size_t index);

// A point's absolute position in one size.
struct OutputPosition {
  int x = 0;
  int y = 0;
  friend bool operator==(const OutputPosition&,
                         const OutputPosition&) = default;
};

// The position in a size of a point at base position (x, y) whose growth
// there is `growth`. Returns false when that does not fit 32 bits. The
// offset from the base position is the growth itself, an int, so a position
// that fits also reads back with a valid offset.
[[nodiscard]] inline bool PositionInSize(int x, int y, const QRVGrowth& growth,
                                         OutputPosition* out) {
  const std::int64_t size_x = std::int64_t{x} + growth.dx;
  const std::int64_t size_y = std::int64_t{y} + growth.dy;
  if (!FitsInt32(size_x) || !FitsInt32(size_y)) return false;
  out->x = static_cast<int>(size_x);
  out->y = static_cast<int>(size_y);
  return true;
}

// The output plan of one document. It keeps pointers into the document, so
// the document must outlive it and keep its lines and points as they were
// when the plan was built (point numbers may change).
//
// Building costs one entry per point and two sweeps over each line; every
// query afterwards is constant time, apart from the growth computation of a
// promoted point in Position.
class OutputPlan {
 public:
  explicit OutputPlan(const QRVGradeFile& doc);
  OutputPlan(const OutputPlan&) = delete;
  OutputPlan& operator=(const OutputPlan&) = delete;

  // `line` and `index` address doc.lines[line]->points[index] and must be in
  // range.
  OutputRole Role(std::size_t line, std::size_t index) const {
    return At(line, index).role;
  }
  // The rule number the point carries in section 2 and in every size's
  // growth records, counted 1, 2, 3, ... over the written graded and promoted
  // points in record order; -1 for a point written ungraded. Counts past the
  // int range stay at the largest int.
  int Rule(std::size_t line, std::size_t index) const {
    return At(line, index).rule;
  }
  // The graded points a promoted point takes its growth from; null when it
  // has none on that side, and always null for the other roles. The previous
  // one is the nearest graded point before it, else the line's last graded
  // point; the next one is the nearest graded point after it, else, on a
  // closed line only, the line's first graded point.
  const QRVGPoint* Previous(std::size_t line, std::size_t index) const {
    return At(line, index).previous;
  }
  const QRVGPoint* Next(std::size_t line, std::size_t index) const {
    return At(line, index).next;
  }
  // Number of rule numbers given out (graded and promoted points).
  std::int64_t RuleCount() const { return rule_count_; }

  // The position of the point in size `size` (an index of the growth tables,
  // 1 to the size count): base position plus its own growth when graded,
  // plus the growth averaged or interpolated from its neighbours when
  // promoted; the base position when written ungraded. Returns false when
  // the position does not fit 32 bits or the interpolation cannot place it.
  // Graded points and neighbours must have a growth entry `size` (the
  // growth table throws std::out_of_range otherwise).
  [[nodiscard]] bool Position(std::size_t line, std::size_t index, int size,
                              OutputPosition* out) const;

 private:
  struct Entry {
    const QRVPoint* point = nullptr;  // The point itself.
    const QRVGPoint* previous = nullptr;
    const QRVGPoint* next = nullptr;
    int rule = -1;
    OutputRole role = OutputRole::kUngraded;
    bool averages = false;  // Promoted with "A": growth by averaging.
  };

  const Entry& At(std::size_t line, std::size_t index) const {
    return entries_[line_start_[line] + index];
  }

  // The entries of every line, one after another; line k's entries start at
  // line_start_[k].
  std::vector<Entry> entries_;
  std::vector<std::size_t> line_start_;
  std::int64_t rule_count_ = 0;
};

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_PLAN_H_
