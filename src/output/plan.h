// How a document appears as a grade file: which points carry a rule number
// and growth records, the point and rule numbers they carry, the graded
// neighbours that a point takes its growth from, and every point's position
// in every size. The writer, the renderer and the exports all read it, so
// that a written file, a picture and an export of one piece never disagree.
//
// A plan describes one of two files (PlanMode): the file the writer makes of
// a normalised document, or the document as it stands, for a file that needs
// no conversion or is shown as loaded. Points that the described file leaves
// ungraded have no position of their own in a size; UngradedRule says where
// they are placed.
#ifndef TOLVAN_OUTPUT_PLAN_H_
#define TOLVAN_OUTPUT_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/layout.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"

namespace tolvan {

// What a point of the model becomes in the described file.
enum class OutputRole : std::uint8_t {
  kUngraded,  // No rule number and no growth records.
  kPromoted,  // Ungraded in the model, written as graded: growth from its
              // graded neighbours.
  kGraded,    // Graded in the model; written with its own growth.
};

// The role of point `index` of `line` in the file the writer makes. An
// ungraded point is promoted when its attribute code holds any of "AN12345",
// or, on a line whose type is not 'G', when it is the line's first point, or
// the last point of an open line.
OutputRole RoleInOutput(const QRVPointList& line, std::size_t index);

// The numbering rule: whether the writer gives a point of `role` whose point
// number is `number` the next free point number. Points written graded or
// promoted take one when their number is blank (-1); a graded point also
// when it is numbered 0. Every other number stays as it is.
[[nodiscard]] constexpr bool TakesNewNumber(OutputRole role, int number) {
  switch (role) {
    case OutputRole::kUngraded:
      return false;
    case OutputRole::kPromoted:
      return number == -1;
    case OutputRole::kGraded:
      return number == -1 || number == 0;
  }
  return false;
}

// Which file a plan describes.
enum class PlanMode : std::uint8_t {
  // The file the writer makes of a normalised document: points promoted by
  // RoleInOutput, new point numbers given out by TakesNewNumber from the
  // highest number in use + 1 in record order, rule numbers 1, 2, 3, ... in
  // record order over the graded and promoted points.
  kConverted,
  // The document as it stands, without promotion: graded points with their
  // growth, every other point ungraded, point numbers as they are, and rule
  // numbers 1, 2, 3, ... in record order over the graded points (the
  // writer's renumbering; the rule numbers stored in the points, which may
  // repeat, are not used).
  kAsLoaded,
};

// Where a point that the described file leaves ungraded sits in a size.
enum class UngradedRule : std::uint8_t {
  // At its base position in every size: what the file itself says.
  kFile,
  // The display rule: where InterpolateGrowth puts it between its reference
  // points, the nearest points of its line that the file grades (graded and
  // promoted alike), found as the writer finds a promoted point's graded
  // neighbours (see OutputPlan::Previous and Next), at the positions in the
  // size that the file holds for them (a promoted point's by its averaged or
  // interpolated growth). At its base position when it has none. On a line
  // with one reference, the points before it (every point, on a closed line)
  // have it as both neighbours, and InterpolateGrowth puts them on it in the
  // sizes where it grows; the points after it on an open line take its
  // growth. Anyone who reads the described file can compute the rule from
  // that file alone.
  kDisplay,
};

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

// The plan of one document. It keeps pointers into the document, so the
// document must outlive it and keep its lines and points as they were when
// the plan was built (point numbers may change: the plan keeps the numbers
// it computed).
//
// Building costs one entry per point and at most four sweeps over each line;
// every query afterwards is constant time, apart from the growth computation
// in Position.
class OutputPlan {
 public:
  // Previous and Next when there is no such point.
  static constexpr std::size_t kNoPoint = static_cast<std::size_t>(-1);

  // `highest` is the highest point number in use, as the change scan found
  // it (a negative value counts as 0); only kConverted gives out numbers.
  explicit OutputPlan(const QRVGradeFile& doc,
                      PlanMode mode = PlanMode::kConverted, int highest = 0);
  OutputPlan(const OutputPlan&) = delete;
  OutputPlan& operator=(const OutputPlan&) = delete;

  PlanMode mode() const { return mode_; }

  // `line` and `index` address doc.lines[line]->points[index] and must be in
  // range.
  OutputRole Role(std::size_t line, std::size_t index) const {
    return At(line, index).Role();
  }
  // The point number the point carries in the described file: a new one when
  // GivesNewNumber, else its own (-1 for blank). New numbers past the int
  // range stay at the largest int; the writer refuses those past 99999.
  int Number(std::size_t line, std::size_t index) const {
    return At(line, index).number;
  }
  // Whether Number is a new number given out by the writer (TakesNewNumber
  // in kConverted; never in kAsLoaded).
  bool GivesNewNumber(std::size_t line, std::size_t index) const {
    return At(line, index).new_number != 0;
  }
  // The rule number the point carries in section 2 and in every size's
  // growth records, counted 1, 2, 3, ... over the points written graded or
  // promoted in record order; -1 for a point written ungraded. Counts past
  // the int range stay at the largest int.
  int Rule(std::size_t line, std::size_t index) const {
    return At(line, index).rule;
  }
  // Number of rule numbers given out (graded and promoted points).
  std::int64_t RuleCount() const { return rule_count_; }

  // The indices in the line of the points that this point takes its growth
  // from; kNoPoint when it has none on that side, and always for a point
  // written graded. For a promoted point they are its graded neighbours
  // (graded in the model); for a point written ungraded, its reference
  // points under the display rule (graded or promoted). The previous one is
  // the nearest such point before it, else the line's last such point, on
  // open and closed lines; the next one is the nearest such point after it,
  // else, on a closed line only (closure 2), the line's first such point.
  std::size_t Previous(std::size_t line, std::size_t index) const {
    return IndexOf(At(line, index).previous);
  }
  std::size_t Next(std::size_t line, std::size_t index) const {
    return IndexOf(At(line, index).next);
  }

  // Where the point sits in size `size` (an index of the growth tables, 1 to
  // the size count): its base position plus its own growth when graded,
  // plus the growth averaged or interpolated from its graded neighbours when
  // promoted; when written ungraded, as `ungraded` says. This is the
  // position the file holds for every point written graded or promoted.
  // Returns false when the position (or, under the display rule, a
  // reference point's position) does not fit 32 bits or the interpolation
  // cannot place it. Every growth table it reads must hold entry `size`
  // (HasGrowth; the table throws std::out_of_range otherwise).
  [[nodiscard]] bool Position(
      std::size_t line, std::size_t index, int size, OutputPosition* out,
      UngradedRule ungraded = UngradedRule::kFile) const;
  // Whether every growth table that Position reads for the point in size
  // `size` under `ungraded` holds that entry: the point's own when it is
  // graded, its graded neighbours' when it is promoted, and, under the
  // display rule, those of the reference points of a point written
  // ungraded. A document as loaded and normalised holds every size of its
  // size table; one built otherwise may not.
  [[nodiscard]] bool HasGrowth(
      std::size_t line, std::size_t index, int size,
      UngradedRule ungraded = UngradedRule::kFile) const;
  // Position in sizes 1 to `sizes` at once, into out[(size - 1) * stride]:
  // the point's neighbours are looked up once for all of them. Returns false
  // at the first size that Position refuses, the sizes before it set.
  [[nodiscard]] bool Positions(
      std::size_t line, std::size_t index, int sizes, OutputPosition* out,
      std::size_t stride, UngradedRule ungraded = UngradedRule::kFile) const;

  // Whether every point that the described file grades (graded and promoted
  // points) sits at its base position in size `size`, that is, whether its
  // growth there is (0, 0). False when such a growth cannot be computed (a
  // growth table without entry `size`, or an interpolation that cannot place
  // the point). Points written ungraded do not count; under the display rule
  // they then sit at their base positions too.
  bool AtBase(int size) const;
  // The base size of the described file: the first size, 1 to `size_count`,
  // that is AtBase; nullopt when none is (or `size_count` is below 1). The
  // renderer names it and the exports take it as their default sample size.
  // A file that grades no point has size 1 as its base.
  std::optional<int> BaseSize(int size_count) const;

 private:
  // One point of the plan: 16 bytes, whatever the point (the points are
  // found through the document's lines).
  static constexpr std::uint32_t kNone = (std::uint32_t{1} << 30) - 1;
  struct Entry {
    // The indices in the line of the points it takes its growth from (see
    // Previous), kNone for none; a line holds fewer than kNone points.
    std::uint32_t previous : 30 = kNone;
    std::uint32_t role : 2 = 0;  // An OutputRole.
    std::uint32_t next : 30 = kNone;
    std::uint32_t averages : 1 = 0;    // Promoted with "A": by averaging.
    std::uint32_t new_number : 1 = 0;  // `number` is given out by the writer.
    int number = -1;
    int rule = -1;

    OutputRole Role() const { return static_cast<OutputRole>(role); }
    void SetRole(OutputRole value) { role = static_cast<unsigned>(value) & 3u; }
    void SetPrevious(std::uint32_t index) { previous = index & kNone; }
    void SetNext(std::uint32_t index) { next = index & kNone; }
  };
  static std::size_t IndexOf(std::uint32_t index) {
    return index == kNone ? kNoPoint : index;
  }
  const Entry& At(std::size_t line, std::size_t index) const {
    return entries_[line_start_[line] + index];
  }
  const QRVPoint& PointAt(std::size_t line, std::size_t index) const {
    return *doc_->lines[line]->points[index];
  }
  // The graded point of `line` at `index` (kNone: null), a promoted point's
  // neighbour.
  const QRVGPoint* GradedAt(std::size_t line, std::uint32_t index) const;
  // The growth of point `index` of `line` in size `size`, written graded or
  // promoted (from its graded neighbours), and written ungraded as
  // `ungraded` says (the display rule from its reference points).
  [[nodiscard]] bool Growth(std::size_t line, std::size_t index, int size,
                            UngradedRule ungraded, QRVGrowth* out) const;
  [[nodiscard]] static bool PromotedGrowth(const Entry& entry,
                                           const QRVPoint& point,
                                           const QRVGPoint* previous,
                                           const QRVGPoint* next, int size,
                                           QRVGrowth* out);
  [[nodiscard]] bool DisplayGrowth(std::size_t line, std::size_t index,
                                   int size, QRVGrowth* out) const;

  const QRVGradeFile* doc_;
  // The entries of every line, one after another; line k's entries start at
  // line_start_[k].
  std::vector<Entry> entries_;
  std::vector<std::size_t> line_start_;
  std::int64_t rule_count_ = 0;
  PlanMode mode_;
};

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_PLAN_H_
