#include "normalise/passes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "format/records.h"
#include "model/point_list.h"
#include "model/points.h"

namespace tolvan {
namespace {

// Points within this distance on both axes are near-duplicates.
constexpr std::int64_t kNearDistance = 30;

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Just above 2*pi/3: angles under about 120.0003 degrees are corners.
constexpr double kCornerLimit = 2.0944;

bool IsUngraded(const QRVPoint& point) {
  return point.GetPointType() == kUngradedPoint;
}

bool IsRemovable(const QRVPoint& point) {
  return IsUngraded(point) && !AttributeHasAny(point, kProtectingDigits);
}

bool AreNear(const QRVPoint& a, const QRVPoint& b) {
  // 64-bit differences: two 32-bit coordinates can be 2^32 - 1 apart.
  const std::int64_t dx = std::int64_t{a.x} - b.x;
  const std::int64_t dy = std::int64_t{a.y} - b.y;
  return dx >= -kNearDistance && dx <= kNearDistance && dy >= -kNearDistance &&
         dy <= kNearDistance;
}

// Replaces the first `from` in the attribute code by `to`. Returns whether a
// character was replaced.
bool ReplaceFirst(QRVPoint& point, char from, char to) {
  char* found = std::strchr(point.attribute, from);
  if (found == nullptr) return false;
  *found = to;
  return true;
}

// Where the step-by-step rotation of a closed line leaves its start: the
// number of points moved from head to tail, modulo the point count. `moved`
// tells whether any point was moved at all (which sets the changed flag even
// when a full turn brings the line back).
struct Rotation {
  std::size_t shift = 0;
  bool moved = false;
};

Rotation FindRotation(const QRVPointList& line) {
  const std::size_t n = line.points.size();
  Rotation rotation;
  // First the start at a graded point holding "N".
  for (std::size_t i = 0; i < n; ++i) {
    const QRVPoint& point = *line.points[i];
    if (!IsUngraded(point) && AttributeHasAny(point, "N")) {
      rotation.shift = i;
      rotation.moved = i > 0;
      return rotation;
    }
  }
  // None: the full turn has moved every point once and restored the order;
  // then the line moves on to its first point without "S", or, when every
  // point holds "S", turns once more back to where it was.
  rotation.moved = n > 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!AttributeHasAny(*line.points[i], "S")) {
      rotation.shift = i;
      return rotation;
    }
  }
  return rotation;
}

// Clears the first "S" of an end point of an unclosed line. Returns whether
// the end point makes the file need writing.
bool ClearEndPoint(QRVPoint& point, NormaliseStats* stats) {
  bool changed = false;
  if (ReplaceFirst(point, 'S', ' ')) {
    changed = true;
    if (stats != nullptr) ++stats->end_marks_cleared;
  }
  if (IsUngraded(point)) changed = true;
  return changed;
}

// True when `middle` is tested and found to be a sharp corner.
bool IsUnmarkedCorner(const QRVPoint& first, const QRVPoint& middle,
                      const QRVPoint& second) {
  return !AttributeHasAny(middle, "NS") &&
         IsCornerAngle(first.x, first.y, middle.x, middle.y, second.x,
                       second.y);
}

void MarkCorner(QRVPoint& point, NormaliseStats* stats) {
  if (ReplaceFirst(point, ' ', 'N') && stats != nullptr) {
    ++stats->corners_marked;
  }
}

}  // namespace

bool ExtendOneSize(QRVGradeFile& doc, NormaliseStats* stats) {
  if (doc.alphanumeric != 0 || doc.size_count != 1) return false;
  doc.size_count = 2;
  for (QRVGPoint* point : doc.graded) {
    // A loaded graded point always has entry 1; a table without it gives
    // size 2 no growth rather than failing.
    const QRVGrowth entry1 =
        point->growth.Count() > 1 ? point->growth.Get(1) : QRVGrowth{};
    point->growth.Set(2, entry1);
  }
  const std::int64_t value =
      ParseDecimal(doc.size_names[0]) + std::int64_t{doc.size_step};
  const std::string text = std::to_string(value);
  // A name longer than the slot is kept cut to six characters, and the
  // writer refuses the document rather than write a wrong size name.
  const std::size_t length =
      std::min(text.size(), static_cast<std::size_t>(kSizeNameLength));
  std::memcpy(doc.size_names[1], text.data(), length);
  doc.size_names[1][length] = '\0';
  doc.size_name_overflow = text.size() > length;
  if (stats != nullptr) stats->size_added = true;
  return true;
}

void RemoveNearDuplicates(QRVGradeFile& doc, NormaliseStats* stats) {
  for (auto& line : doc.lines) {
    auto& points = line->points;
    if (points.size() < 2) continue;
    // Compacts in place: points[0..kept] are the points that stay so far,
    // points[kept] being the "previous" point of the current pair.
    std::size_t kept = 0;
    for (std::size_t read = 1; read < points.size(); ++read) {
      if (AreNear(*points[kept], *points[read])) {
        if (IsRemovable(*points[kept])) {
          // The earlier point goes; the current one takes its place and is
          // the previous point of the next pair.
          points[kept] = std::move(points[read]);
          if (stats != nullptr) ++stats->points_removed;
          continue;
        }
        if (IsRemovable(*points[read])) {
          points[read].reset();
          if (stats != nullptr) ++stats->points_removed;
          continue;
        }
      }
      ++kept;
      if (kept != read) points[kept] = std::move(points[read]);
    }
    points.resize(kept + 1);
  }
}

bool SetStartAndEndPoints(QRVGradeFile& doc, NormaliseStats* stats) {
  bool changed = false;
  for (auto& line : doc.lines) {
    if (line->line_type == 'G') continue;
    auto& points = line->points;
    if (line->closure == kClosureClosed) {
      const Rotation rotation = FindRotation(*line);
      if (rotation.moved) changed = true;
      if (rotation.shift != 0) {
        std::rotate(
            points.begin(),
            points.begin() + static_cast<std::ptrdiff_t>(rotation.shift),
            points.end());
        if (stats != nullptr) ++stats->lines_rotated;
      }
      continue;
    }
    if (points.empty()) continue;
    if (ClearEndPoint(*points.front(), stats)) changed = true;
    if (ClearEndPoint(*points.back(), stats)) changed = true;
  }
  return changed;
}

bool CloseExplicitly(QRVGradeFile& doc, NormaliseStats* stats) {
  bool changed = false;
  for (auto& line : doc.lines) {
    // A closed line without points is no line of the piece (the loader
    // leaves such lines out); it is passed over and is no change.
    if (line->line_type == ' ' || line->closure != kClosureClosed ||
        line->points.empty()) {
      continue;
    }
    changed = true;
    const QRVPoint& first = *line->points.front();
    if (first.GetPointType() != kGradedPoint) continue;
    auto copy =
        std::make_unique<QRVGPoint>(static_cast<const QRVGPoint&>(first));
    copy->number = -1;
    line->Append(std::move(copy));
    line->closure = kClosureOpen;
    if (stats != nullptr) ++stats->lines_closed;
  }
  return changed;
}

void MarkCorners(QRVGradeFile& doc, NormaliseStats* stats) {
  for (auto& line : doc.lines) {
    const auto& points = line->points;
    const std::size_t k = points.size();
    // Each test reads only its middle point's code, and every point is the
    // middle of at most one test, so marking as we go changes no later test.
    for (std::size_t i = 1; i + 1 < k; ++i) {
      if (IsUnmarkedCorner(*points[i - 1], *points[i], *points[i + 1])) {
        MarkCorner(*points[i], stats);
      }
    }
    if (line->closure == kClosureClosed && k >= 2) {
      // The last point of a closed line turns back to the first.
      if (IsUnmarkedCorner(*points[k - 2], *points[k - 1], *points[0])) {
        MarkCorner(*points[k - 1], stats);
      }
    }
  }
}

bool ScanForChanges(const QRVGradeFile& doc, int* highest) {
  bool changed = false;
  int high = 0;
  for (const auto& line : doc.lines) {
    for (const auto& point : line->points) {
      if (point->number == 0) changed = true;
      if (point->number != -1 && point->number >= high) high = point->number;
      if (point->GetPointType() != kGradedPoint &&
          AttributeHasAny(*point, kPromotingMarks)) {
        changed = true;
      }
    }
  }
  if (highest != nullptr) *highest = high;
  return changed;
}

NormaliseOutcome Normalise(QRVGradeFile& doc) {
  NormaliseOutcome outcome;
  NormaliseStats* stats = &outcome.stats;
  bool changed = ExtendOneSize(doc, stats);
  RemoveNearDuplicates(doc, stats);
  if (SetStartAndEndPoints(doc, stats)) changed = true;
  if (CloseExplicitly(doc, stats)) changed = true;
  MarkCorners(doc, stats);
  if (ScanForChanges(doc, &outcome.highest)) changed = true;
  outcome.changed = changed;
  return outcome;
}

bool IsCornerAngle(double x1, double y1, double x2, double y2, double x3,
                   double y3) {
  const double a1 = std::atan2(y1 - y2, x1 - x2);
  const double a2 = std::atan2(y3 - y2, x3 - x2);
  double d = std::fabs(a1 - a2);
  if (d > kPi) d = kTwoPi - d;
  return d < kCornerLimit;
}

}  // namespace tolvan
