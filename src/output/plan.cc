#include "output/plan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "output/interpolate.h"

namespace tolvan {
namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::min(value, kIntMax));
}

bool Holds(const GrowthTable& table, int size) {
  return size >= 0 && size < table.Count();
}

// Entry `size` of a growth table: read in place when the table holds it,
// else through Get, which throws for the missing entry.
const QRVGrowth& GrowthAt(const GrowthTable& table, int size) {
  return Holds(table, size) ? table[size] : table.Get(size);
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
void LinkNeighbours(Entry* entries, std::uint32_t count, bool closed,
                    std::uint32_t none, bool (*is_reference)(OutputRole),
                    bool (*takes)(OutputRole)) {
  std::uint32_t first = none;
  std::uint32_t last = none;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!is_reference(entries[i].Role())) continue;
    if (first == none) first = i;
    last = i;
  }
  std::uint32_t previous = last;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (is_reference(entries[i].Role())) {
      previous = i;
    } else if (takes(entries[i].Role())) {
      entries[i].SetPrevious(previous);
    }
  }
  std::uint32_t next = closed ? first : none;
  for (std::uint32_t i = count; i-- > 0;) {
    if (is_reference(entries[i].Role())) {
      next = i;
    } else if (takes(entries[i].Role())) {
      entries[i].SetNext(next);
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
    : doc_(&doc), mode_(mode) {
  std::size_t total = 0;
  for (const auto& line : doc.lines) {
    // Indices within a line have 30 bits, kNone excepted.
    if (line->points.size() >= kNone) throw std::length_error("line too long");
    total += line->points.size();
  }
  entries_.resize(total);
  line_start_.reserve(doc.lines.size());

  std::int64_t rule = 0;
  std::int64_t next_number = std::int64_t{std::max(highest, 0)} + 1;
  std::size_t start = 0;
  for (const auto& line_ptr : doc.lines) {
    const QRVPointList& line = *line_ptr;
    const auto count = static_cast<std::uint32_t>(line.points.size());
    line_start_.push_back(start);
    Entry* entries = entries_.data() + start;
    start += count;

    bool any_promoted = false;
    bool any_ungraded = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      Entry& entry = entries[i];
      const QRVPoint& point = *line.points[i];
      if (mode == PlanMode::kConverted) {
        entry.SetRole(RoleInOutput(line, i));
      } else {
        entry.SetRole(point.IsGraded() ? OutputRole::kGraded
                                       : OutputRole::kUngraded);
      }
      entry.number = point.number;
      if (mode == PlanMode::kConverted &&
          TakesNewNumber(entry.Role(), point.number)) {
        entry.number = ClampToInt(next_number++);
        entry.new_number = 1;
      }
      if (entry.Role() == OutputRole::kUngraded) {
        any_ungraded = true;
        continue;
      }
      entry.rule = ClampToInt(++rule);
      if (entry.Role() == OutputRole::kPromoted) {
        any_promoted = true;
        entry.averages = AttributeHasAny(point, "A") ? 1 : 0;
      }
    }
    const bool closed = line.closure == kClosureClosed;
    if (any_promoted) {
      LinkNeighbours(entries, count, closed, kNone, IsGradedInModel,
                     IsPromoted);
    }
    if (any_ungraded) {
      LinkNeighbours(entries, count, closed, kNone, IsWrittenGraded,
                     IsWrittenUngraded);
    }
  }
  rule_count_ = rule;
}

const QRVGPoint* OutputPlan::GradedAt(std::size_t line,
                                      std::uint32_t index) const {
  return index == kNone ? nullptr
                        : static_cast<const QRVGPoint*>(&PointAt(line, index));
}

bool OutputPlan::Growth(std::size_t line, std::size_t index, int size,
                        UngradedRule ungraded, QRVGrowth* out) const {
  *out = QRVGrowth{};  // (0, 0): the starting value both rules expect.
  const Entry& entry = At(line, index);
  switch (entry.Role()) {
    case OutputRole::kGraded:
      *out = GrowthAt(
          static_cast<const QRVGPoint&>(PointAt(line, index)).growth, size);
      return true;
    case OutputRole::kPromoted:
      return PromotedGrowth(entry, PointAt(line, index),
                            GradedAt(line, entry.previous),
                            GradedAt(line, entry.next), size, out);
    case OutputRole::kUngraded:
      break;
  }
  return ungraded == UngradedRule::kFile ||
         DisplayGrowth(line, index, size, out);
}

bool OutputPlan::PromotedGrowth(const Entry& entry, const QRVPoint& point,
                                const QRVGPoint* previous,
                                const QRVGPoint* next, int size,
                                QRVGrowth* out) {
  const QRVGrowth* previous_delta =
      previous != nullptr ? &GrowthAt(previous->growth, size) : nullptr;
  const QRVGrowth* next_delta =
      next != nullptr ? &GrowthAt(next->growth, size) : nullptr;
  if (entry.averages != 0) {
    AverageGrowth(previous_delta, out, next_delta);
    return true;
  }
  return InterpolateGrowth(previous, previous_delta, point, out, next,
                           next_delta);
}

bool OutputPlan::DisplayGrowth(std::size_t line, std::size_t index, int size,
                               QRVGrowth* out) const {
  // The reference points at the positions the file holds for them.
  const auto reference_growth = [this, line, size](std::uint32_t reference,
                                                   QRVGrowth* growth) {
    OutputPosition position;
    return reference == kNone ||
           (Growth(line, reference, size, UngradedRule::kFile, growth) &&
            PositionInSize(PointAt(line, reference).x,
                           PointAt(line, reference).y, *growth, &position));
  };
  const Entry& entry = At(line, index);
  QRVGrowth previous_growth;
  QRVGrowth next_growth;
  if (!reference_growth(entry.previous, &previous_growth) ||
      !reference_growth(entry.next, &next_growth)) {
    return false;
  }
  return InterpolateGrowth(
      entry.previous != kNone ? &PointAt(line, entry.previous) : nullptr,
      &previous_growth, PointAt(line, index), out,
      entry.next != kNone ? &PointAt(line, entry.next) : nullptr, &next_growth);
}

bool OutputPlan::Position(std::size_t line, std::size_t index, int size,
                          OutputPosition* out, UngradedRule ungraded) const {
  const QRVPoint& point = PointAt(line, index);
  QRVGrowth growth;
  return Growth(line, index, size, ungraded, &growth) &&
         PositionInSize(point.x, point.y, growth, out);
}

bool OutputPlan::Positions(std::size_t line, std::size_t index, int sizes,
                           OutputPosition* out, std::size_t stride,
                           UngradedRule ungraded) const {
  const Entry& entry = At(line, index);
  const QRVPoint& point = PointAt(line, index);
  if (entry.Role() == OutputRole::kPromoted) {
    const QRVGPoint* previous = GradedAt(line, entry.previous);
    const QRVGPoint* next = GradedAt(line, entry.next);
    for (int size = 1; size <= sizes; ++size, out += stride) {
      QRVGrowth growth;  // (0, 0), as the interpolation expects.
      if (!PromotedGrowth(entry, point, previous, next, size, &growth) ||
          !PositionInSize(point.x, point.y, growth, out)) {
        return false;
      }
    }
    return true;
  }
  for (int size = 1; size <= sizes; ++size, out += stride) {
    if (!Position(line, index, size, out, ungraded)) return false;
  }
  return true;
}

bool OutputPlan::HasGrowth(std::size_t line, std::size_t index, int size,
                           UngradedRule ungraded) const {
  const Entry& entry = At(line, index);
  const auto holds = [this, line, size](std::uint32_t neighbour) {
    return neighbour == kNone || Holds(GradedAt(line, neighbour)->growth, size);
  };
  switch (entry.Role()) {
    case OutputRole::kGraded:
      return Holds(GradedAt(line, static_cast<std::uint32_t>(index))->growth,
                   size);
    case OutputRole::kPromoted:
      return holds(entry.previous) && holds(entry.next);
    case OutputRole::kUngraded:
      break;
  }
  // Under the display rule, the reference points at the positions the file
  // holds for them.
  const auto reference_holds = [this, line, size](std::uint32_t reference) {
    return reference == kNone ||
           HasGrowth(line, reference, size, UngradedRule::kFile);
  };
  return ungraded == UngradedRule::kFile ||
         (reference_holds(entry.previous) && reference_holds(entry.next));
}

bool OutputPlan::AtBase(int size) const {
  for (std::size_t l = 0; l < doc_->lines.size(); ++l) {
    for (std::size_t i = 0; i < doc_->lines[l]->points.size(); ++i) {
      if (At(l, i).Role() == OutputRole::kUngraded) continue;
      QRVGrowth growth;
      // False too for a growth table without entry `size`.
      if (!HasGrowth(l, i, size) ||
          !Growth(l, i, size, UngradedRule::kFile, &growth) ||
          growth != QRVGrowth{}) {
        return false;
      }
    }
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
