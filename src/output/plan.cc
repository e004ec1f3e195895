#include "output/plan.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "output/interpolate.h"

namespace tolvan {
namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::min(value, kIntMax));
}

// Entry `size` of a growth table: read in place when the table holds it,
// else through Get, which throws for the missing entry.
const QRVGrowth& GrowthAt(const GrowthTable& table, int size) {
  const std::vector<QRVGrowth>& entries = table.entries();
  if (size >= 0 && static_cast<std::size_t>(size) < entries.size()) {
    return entries[static_cast<std::size_t>(size)];
  }
  return table.Get(size);
}

bool IsGradedInModel(OutputRole role) { return role == OutputRole::kGraded; }
bool IsPromoted(OutputRole role) { return role == OutputRole::kPromoted; }
bool IsWrittenGraded(OutputRole role) { return role != OutputRole::kUngraded; }
bool IsWrittenUngraded(OutputRole role) {
  return role == OutputRole::kUngraded;
}

// The one neighbour search of promoted points and of the display rule: links
// every entry of a line whose role `takes` picks to the nearest entries whose
// role `is_reference` picks. The previous one is the nearest before it, else
// the line's last one, on open and closed lines alike; the next one is the
// nearest after it, else, on a closed line only, the line's first one.
template <typename Entry>
void LinkNeighbours(Entry* entries, std::size_t count, bool closed,
                    bool (*is_reference)(OutputRole),
                    bool (*takes)(OutputRole)) {
  const Entry* first = nullptr;
  const Entry* last = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_reference(entries[i].role)) continue;
    if (first == nullptr) first = &entries[i];
    last = &entries[i];
  }
  const Entry* previous = last;
  for (std::size_t i = 0; i < count; ++i) {
    if (is_reference(entries[i].role)) {
      previous = &entries[i];
    } else if (takes(entries[i].role)) {
      entries[i].previous = previous;
    }
  }
  const Entry* next = closed ? first : nullptr;
  for (std::size_t i = count; i-- > 0;) {
    if (is_reference(entries[i].role)) {
      next = &entries[i];
    } else if (takes(entries[i].role)) {
      entries[i].next = next;
    }
  }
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

OutputPlan::OutputPlan(const QRVGradeFile& doc, PlanMode mode, int highest)
    : mode_(mode) {
  std::size_t total = 0;
  for (const auto& line : doc.lines) total += line->points.size();
  entries_.resize(total);
  line_start_.reserve(doc.lines.size());

  std::int64_t rule = 0;
  std::int64_t next_number = std::int64_t{std::max(highest, 0)} + 1;
  std::size_t start = 0;
  for (const auto& line_ptr : doc.lines) {
    const QRVPointList& line = *line_ptr;
    const std::size_t count = line.points.size();
    line_start_.push_back(start);
    Entry* entries = entries_.data() + start;
    start += count;

    bool any_promoted = false;
    bool any_ungraded = false;
    for (std::size_t i = 0; i < count; ++i) {
      Entry& entry = entries[i];
      const QRVPoint& point = *line.points[i];
      entry.point = &point;
      if (mode == PlanMode::kConverted) {
        entry.role = RoleInOutput(line, i);
      } else {
        entry.role =
            point.IsGraded() ? OutputRole::kGraded : OutputRole::kUngraded;
      }
      entry.number = point.number;
      if (mode == PlanMode::kConverted &&
          TakesNewNumber(entry.role, point.number)) {
        entry.number = ClampToInt(next_number++);
        entry.new_number = true;
      }
      if (entry.role == OutputRole::kUngraded) {
        any_ungraded = true;
        continue;
      }
      entry.rule = ClampToInt(++rule);
      if (entry.role == OutputRole::kPromoted) {
        any_promoted = true;
        entry.averages = AttributeHasAny(point, "A");
      }
    }
    const bool closed = line.closure == kClosureClosed;
    if (any_promoted) {
      LinkNeighbours(entries, count, closed, IsGradedInModel, IsPromoted);
    }
    if (any_ungraded) {
      LinkNeighbours(entries, count, closed, IsWrittenGraded,
                     IsWrittenUngraded);
    }
  }
  rule_count_ = rule;
}

std::size_t OutputPlan::IndexOf(std::size_t line, const Entry* entry) const {
  return entry == nullptr ? kNoPoint
                          : static_cast<std::size_t>(entry - entries_.data()) -
                                line_start_[line];
}

bool OutputPlan::Growth(const Entry& entry, int size, UngradedRule ungraded,
                        QRVGrowth* out) {
  *out = QRVGrowth{};  // (0, 0): the starting value both rules expect.
  switch (entry.role) {
    case OutputRole::kGraded:
      *out = GrowthAt(static_cast<const QRVGPoint&>(*entry.point).growth, size);
      return true;
    case OutputRole::kPromoted:
      return PromotedGrowth(entry, size, out);
    case OutputRole::kUngraded:
      break;
  }
  return ungraded == UngradedRule::kFile || DisplayGrowth(entry, size, out);
}

bool OutputPlan::PromotedGrowth(const Entry& entry, int size, QRVGrowth* out) {
  const auto* previous =
      entry.previous != nullptr
          ? static_cast<const QRVGPoint*>(entry.previous->point)
          : nullptr;
  const auto* next = entry.next != nullptr
                         ? static_cast<const QRVGPoint*>(entry.next->point)
                         : nullptr;
  const QRVGrowth* previous_delta =
      previous != nullptr ? &GrowthAt(previous->growth, size) : nullptr;
  const QRVGrowth* next_delta =
      next != nullptr ? &GrowthAt(next->growth, size) : nullptr;
  if (entry.averages) {
    AverageGrowth(previous_delta, out, next_delta);
    return true;
  }
  return InterpolateGrowth(previous, previous_delta, *entry.point, out, next,
                           next_delta);
}

bool OutputPlan::DisplayGrowth(const Entry& entry, int size, QRVGrowth* out) {
  // The reference points at the positions the file holds for them.
  const auto reference_growth = [size](const Entry* reference,
                                       QRVGrowth* growth) {
    OutputPosition position;
    return reference == nullptr ||
           (Growth(*reference, size, UngradedRule::kFile, growth) &&
            PositionInSize(reference->point->x, reference->point->y, *growth,
                           &position));
  };
  QRVGrowth previous_growth;
  QRVGrowth next_growth;
  if (!reference_growth(entry.previous, &previous_growth) ||
      !reference_growth(entry.next, &next_growth)) {
    return false;
  }
  return InterpolateGrowth(
      entry.previous != nullptr ? entry.previous->point : nullptr,
      &previous_growth, *entry.point, out,
      entry.next != nullptr ? entry.next->point : nullptr, &next_growth);
}

bool OutputPlan::Position(std::size_t line, std::size_t index, int size,
                          OutputPosition* out, UngradedRule ungraded) const {
  const Entry& entry = At(line, index);
  QRVGrowth growth;
  return Growth(entry, size, ungraded, &growth) &&
         PositionInSize(entry.point->x, entry.point->y, growth, out);
}

bool OutputPlan::AtBase(int size) const {
  try {
    for (const Entry& entry : entries_) {
      if (entry.role == OutputRole::kUngraded) continue;
      QRVGrowth growth;
      if (!Growth(entry, size, UngradedRule::kFile, &growth) ||
          growth != QRVGrowth{}) {
        return false;
      }
    }
  } catch (const std::out_of_range&) {
    return false;  // A growth table without entry `size`.
  }
  return true;
}

std::optional<int> OutputPlan::BaseSize(int size_count) const {
  for (int size = 1; size <= size_count; ++size) {
    if (AtBase(size)) return size;
  }
  return std::nullopt;
}

}  // namespace tolvan
