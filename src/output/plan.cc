#include "output/plan.h"

#include <algorithm>
#include <limits>

#include "output/interpolate.h"

namespace tolvan {
namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
// Entry `size` of a growth table: read in place when the table holds it,
// else through Get, which throws for the missing entry.
const QRVGrowth& GrowthAt(const GrowthTable& table, int size) {
  const std::vector<QRVGrowth>& entries = table.entries();
  if (size >= 0 && static_cast<std::size_t>(size) < entries.size()) {
    return entries[static_cast<std::size_t>(size)];
  }
  return table.Get(size);
}

}  // namespace

OutputRole RoleInOutput(const QRVPointList& line, std::size_t index) {
  const QRVPoint& point = *line.points[index];
  if (point.IsGraded()) return OutputRole::kGraded;
  if (AttributeHasAny(point, kPromotingMarks)) return OutputRole::kPromoted;
  if (line.line_type != 'G') {
    if (index == 0) return OutputRole::kPromoted;
    if (line.closure == kClosureOpen && index + 1 == line.points.size()) {
      return OutputRole::kPromoted;
    }
  }
  return OutputRole::kUngraded;
}

OutputPlan::OutputPlan(const QRVGradeFile& doc) {
  std::size_t total = 0;
  for (const auto& line : doc.lines) total += line->points.size();
  entries_.resize(total);
  line_start_.reserve(doc.lines.size());

  std::int64_t rule = 0;
  std::size_t start = 0;
  for (const auto& line_ptr : doc.lines) {
    const QRVPointList& line = *line_ptr;
    const std::size_t count = line.points.size();
    line_start_.push_back(start);
    Entry* entries = entries_.data() + start;
    start += count;

    const QRVGPoint* first_graded = nullptr;
    const QRVGPoint* last_graded = nullptr;
    bool any_promoted = false;
    for (std::size_t i = 0; i < count; ++i) {
      Entry& entry = entries[i];
      entry.point = line.points[i].get();
      entry.role = RoleInOutput(line, i);
      if (entry.role == OutputRole::kUngraded) continue;
      ++rule;
      entry.rule = static_cast<int>(std::min(rule, kIntMax));
      if (entry.role == OutputRole::kGraded) {
        const auto* graded =
            static_cast<const QRVGPoint*>(line.points[i].get());
        if (first_graded == nullptr) first_graded = graded;
        last_graded = graded;
      } else {
        any_promoted = true;
        entry.averages = AttributeHasAny(*line.points[i], "A");
      }
    }
    if (!any_promoted) continue;

    // Forward sweep: before the line's first graded point, the previous
    // graded point is the line's last one, on open and closed lines alike.
    const QRVGPoint* previous = last_graded;
    for (std::size_t i = 0; i < count; ++i) {
      if (entries[i].role == OutputRole::kGraded) {
        previous = static_cast<const QRVGPoint*>(line.points[i].get());
      } else if (entries[i].role == OutputRole::kPromoted) {
        entries[i].previous = previous;
      }
    }
    // Backward sweep: after the line's last graded point, only a closed line
    // goes on from its first graded point.
    const QRVGPoint* next =
        line.closure == kClosureClosed ? first_graded : nullptr;
    for (std::size_t i = count; i-- > 0;) {
      if (entries[i].role == OutputRole::kGraded) {
        next = static_cast<const QRVGPoint*>(line.points[i].get());
      } else if (entries[i].role == OutputRole::kPromoted) {
        entries[i].next = next;
      }
    }
  }
  rule_count_ = rule;
}

bool OutputPlan::Position(std::size_t line, std::size_t index, int size,
                          OutputPosition* out) const {
  const Entry& entry = At(line, index);
  const QRVPoint& point = *entry.point;
  QRVGrowth growth;  // (0, 0): the starting value both rules expect.
  switch (entry.role) {
    case OutputRole::kUngraded:
      break;
    case OutputRole::kGraded:
      growth = GrowthAt(static_cast<const QRVGPoint&>(point).growth, size);
      break;
    case OutputRole::kPromoted: {
      const QRVGrowth* previous_delta =
          entry.previous != nullptr ? &GrowthAt(entry.previous->growth, size)
                                    : nullptr;
      const QRVGrowth* next_delta =
          entry.next != nullptr ? &GrowthAt(entry.next->growth, size) : nullptr;
      if (entry.averages) {
        AverageGrowth(previous_delta, &growth, next_delta);
      } else if (!InterpolateGrowth(entry.previous, previous_delta, point,
                                    &growth, entry.next, next_delta)) {
        return false;
      }
      break;
    }
  }
  return PositionInSize(point.x, point.y, growth, out);
}

}  // namespace tolvan
