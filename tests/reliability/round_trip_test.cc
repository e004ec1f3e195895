// Round trips over generated pieces (seeded, so every failure reproduces):
// - writing a normalised document and loading the text back gives the model
//   that was written;
// - converting the converted file again changes nothing that the first
//   conversion settled.
//
// What a second conversion may still change, found by running these pieces
// and explained by the order of the passes:
// - Explicit closing. A closed line whose first point was ungraded cannot be
//   closed explicitly, but the writer promotes that first point; the second
//   conversion finds it graded and closes the line: closure 2 becomes 1 and
//   a closing copy (a new graded point at the first point's position) ends
//   the line.
// - Rotation. A closed line is rotated to start at a graded point with "N".
//   The first conversion marks corners after rotating, and promotes points
//   with "N" only when writing, so the second conversion can find a graded
//   "N" point where the first found none, and rotate the line.
// - Near-duplicate removal. It never compares a closed line's last point
//   with its first; after a rotation, or once a closing copy of the first
//   point follows the last point, the second conversion compares them and
//   can remove an ungraded point.
// - Corner marking. A point whose neighbour changed (by the three changes
//   above) is tested again and can get "N"; an ungraded one is then
//   promoted, gets a rule number, a point number if it had none, and
//   interpolated growth.
// - End points. An open line's end points lose their first "S" in every
//   conversion, so an end point with two "S" loses the second one.
// Everything else is settled: the header and the size table, the lines and
// their line types, every point that the first conversion wrote as graded
// (point number, position, auxiliary number, growth in every size and its
// place in the line's order), and every other point except for the changes
// above.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/result.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "support/doc_builder.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::GeneratePiece;
using testing_support::LoadedDoc;
using testing_support::PieceOptions;

constexpr int kSeeds = 300;

// splitmix64: the options of a seed, the same on every platform.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) {
    return static_cast<int>(Next() % static_cast<unsigned>(n));
  }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  std::uint64_t state_;
};

PieceOptions OptionsForSeed(std::uint64_t seed) {
  Draw draw(seed);
  PieceOptions options;
  options.seed = seed;
  options.lines = 1 + draw.Below(5);
  options.points_per_line = 2 + draw.Below(25);
  const double graded[] = {0.0, 0.1, 0.3, 0.6, 1.0};
  options.graded_share = graded[draw.Below(5)];
  options.promoted_share = 0.1 * draw.Below(5);
  options.graded_ends = draw.Chance(30);
  options.s_mark_share = 0.05 * draw.Below(5);
  options.graded_n_share = 0.1 * draw.Below(5);
  const double numbered[] = {0.0, 0.5, 1.0};
  options.numbered_share = numbered[draw.Below(3)];
  options.aux_share = 0.2;
  options.first_rule = 1 + draw.Below(50);
  const int sizes[] = {1, 1, 2, 3, 5, 10, 11, 23};
  options.sizes = sizes[draw.Below(8)];
  options.alphanumeric = draw.Chance(20);
  options.first_size = draw.Below(40) - 5;
  options.size_step = draw.Below(5);
  options.point_spacing = 20 + draw.Below(200);
  options.growth_step = draw.Below(30);
  options.near_duplicates = draw.Chance(50);
  options.near_duplicate_share = 0.05 + 0.05 * draw.Below(4);
  options.corners = draw.Chance(50);
  options.corner_share = 0.05 + 0.05 * draw.Below(4);
  return options;
}

// One conversion of a loaded document into text, as Convert runs it. The
// text is written even when the passes found nothing to change, so that a
// second conversion can always be compared.
struct Conversion {
  NormaliseOutcome outcome;
  int result = 0;
  std::string text;
};

Conversion ConvertDoc(QRVGradeFile& doc) {
  Conversion c;
  c.outcome = Normalise(doc);
  c.result =
      WriteGradeFileTo(doc, PlanMode::kConverted, c.outcome.highest, &c.text);
  return c;
}

const GrowthTable* Growth(const QRVPoint& point) {
  return point.IsGraded() ? &static_cast<const QRVGPoint&>(point).growth
                          : nullptr;
}

// The writer's rule for writing an ungraded point as a graded one.
bool Promoted(const QRVPointList& line, std::size_t i) {
  const QRVPoint& point = *line.points[i];
  if (point.IsGraded()) return false;
  if (AttributeHasAny(point, "AN12345")) return true;
  if (line.line_type == 'G') return false;
  return i == 0 ||
         (line.closure == kClosureOpen && i + 1 == line.points.size());
}

std::string RightAligned(const char* name) {
  std::string text = name;
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

void ExpectSameHeaderAndSizes(const QRVGradeFile& a, const QRVGradeFile& b) {
  EXPECT_STREQ(b.header_text1, a.header_text1);
  EXPECT_STREQ(b.header_text2, a.header_text2);
  EXPECT_STREQ(b.header_text3, a.header_text3);
  EXPECT_EQ(b.mirrored, a.mirrored);
  EXPECT_EQ(b.header_number1, a.header_number1);
  EXPECT_EQ(b.header_number2, a.header_number2);
  EXPECT_EQ(b.header_number3, a.header_number3);
  EXPECT_EQ(b.size_count, a.size_count);
  EXPECT_EQ(b.alphanumeric, a.alphanumeric);
  EXPECT_STREQ(b.digitizer, a.digitizer);
  EXPECT_STREQ(b.size_label, a.size_label);
  EXPECT_EQ(b.size_step, a.size_step);
  for (int i = 0; i < a.size_count && i < kMaxSizes; ++i) {
    // Names are written right-aligned in their six columns.
    EXPECT_EQ(b.size_names[i], RightAligned(a.size_names[i])) << "size " << i;
  }
}

// `loaded` is what loading the text that the writer made of `written` gives.
void ExpectModelWritten(const QRVGradeFile& written,
                        const QRVGradeFile& loaded) {
  ExpectSameHeaderAndSizes(written, loaded);
  const int sizes = written.size_count;
  ASSERT_EQ(loaded.lines.size(), written.lines.size());
  int rule = 0;
  std::vector<const QRVPoint*> graded_in_order;
  for (std::size_t l = 0; l < written.lines.size(); ++l) {
    SCOPED_TRACE("line " + std::to_string(l));
    const QRVPointList& a = *written.lines[l];
    const QRVPointList& b = *loaded.lines[l];
    EXPECT_EQ(b.line_type, a.line_type);
    EXPECT_EQ(b.closure, a.closure);
    ASSERT_EQ(b.Count(), a.Count());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
      SCOPED_TRACE("point " + std::to_string(i));
      const QRVPoint& p = *a.points[i];
      const QRVPoint& q = *b.points[i];
      EXPECT_EQ(q.number, p.number);
      EXPECT_STREQ(q.attribute, p.attribute);
      EXPECT_EQ(q.x, p.x);
      EXPECT_EQ(q.y, p.y);
      EXPECT_EQ(q.aux, p.aux);
      const bool promoted = Promoted(a, i);
      ASSERT_EQ(q.IsGraded(), p.IsGraded() || promoted);
      if (!q.IsGraded()) continue;
      graded_in_order.push_back(&q);
      EXPECT_EQ(static_cast<const QRVGPoint&>(q).rule, ++rule);
      EXPECT_NE(q.number, -1);
      const GrowthTable& growth = *Growth(q);
      ASSERT_EQ(growth.Count(), sizes > 0 ? sizes + 1 : 0);
      if (promoted) continue;
      const GrowthTable& want = *Growth(p);
      for (int s = 1; s <= sizes; ++s) {
        EXPECT_EQ(growth.Get(s), want.Get(s)) << "size " << s;
      }
    }
  }
  ASSERT_EQ(loaded.graded.size(), graded_in_order.size());
  for (std::size_t i = 0; i < graded_in_order.size(); ++i) {
    EXPECT_EQ(loaded.graded[i], graded_in_order[i]);
  }
}

// Counts of what the second conversion changed, over all seeds.
struct SecondRunChanges {
  int runs_changed = 0;
  int lines_closed = 0;
  int lines_rotated = 0;
  int points_removed = 0;
  int points_promoted = 0;
  int corners_marked = 0;
  int s_cleared = 0;
};

// Whether `after` can be `before` after the second conversion: the same
// point, with only the changes that conversion may make.
bool SamePoint(const QRVPoint& before, const QRVPoint& after, int sizes) {
  if (before.x != after.x || before.y != after.y || before.aux != after.aux) {
    return false;
  }
  if (before.IsGraded()) {
    if (!after.IsGraded() || after.number != before.number) return false;
    const GrowthTable& a = *Growth(before);
    const GrowthTable& b = *Growth(after);
    if (a.Count() != b.Count()) return false;
    for (int s = 1; s <= sizes; ++s) {
      if (!(a.Get(s) == b.Get(s))) return false;
    }
  } else if (after.number != before.number &&
             !(before.number == -1 && after.IsGraded())) {
    return false;  // Only a point promoted now may get a number.
  }
  for (std::size_t k = 0; k < kAttributeLength; ++k) {
    const char was = before.attribute[k];
    const char now = after.attribute[k];
    if (was != now && !(was == ' ' && now == 'N') &&
        !(was == 'S' && now == ' ')) {
      return false;
    }
  }
  return true;
}

bool Removable(const QRVPoint& point) {
  return !point.IsGraded() && !AttributeHasAny(point, "12345");
}

// Matches line `after` of the second conversion against line `before` of the
// first, read from `start` on (cyclically for a closed line). Returns an
// empty text on a match, else what went wrong.
std::string MatchLine(const QRVPointList& before, const QRVPointList& after,
                      std::size_t start, int sizes, SecondRunChanges* changes) {
  const std::size_t n = before.points.size();
  std::size_t j = 0;
  SecondRunChanges found;
  for (std::size_t k = 0; k < n; ++k) {
    const QRVPoint& p = *before.points[(start + k) % n];
    if (j < after.points.size() && SamePoint(p, *after.points[j], sizes)) {
      const QRVPoint& q = *after.points[j];
      if (!p.IsGraded() && q.IsGraded()) ++found.points_promoted;
      for (std::size_t c = 0; c < kAttributeLength; ++c) {
        if (p.attribute[c] != q.attribute[c]) {
          ++(q.attribute[c] == 'N' ? found.corners_marked : found.s_cleared);
        }
      }
      ++j;
    } else if (Removable(p)) {
      ++found.points_removed;
    } else {
      return "point " + std::to_string((start + k) % n) + " is lost";
    }
  }
  if (j + 1 == after.points.size() && before.closure == kClosureClosed &&
      after.closure == kClosureOpen) {
    // The closing copy of the first point.
    const QRVPoint& copy = *after.points[j];
    const QRVPoint& first = *after.points[0];
    if (!copy.IsGraded() || copy.x != first.x || copy.y != first.y) {
      return "the last point is not a closing copy";
    }
    ++found.lines_closed;
    ++j;
  }
  if (j != after.points.size()) return "points were added";
  if (start != 0) ++found.lines_rotated;
  changes->lines_closed += found.lines_closed;
  changes->lines_rotated += found.lines_rotated;
  changes->points_removed += found.points_removed;
  changes->points_promoted += found.points_promoted;
  changes->corners_marked += found.corners_marked;
  changes->s_cleared += found.s_cleared;
  return "";
}

// `again` is the model of the second conversion's output, `once` that of the
// first.
void ExpectSettled(const QRVGradeFile& once, const QRVGradeFile& again,
                   SecondRunChanges* changes) {
  ExpectSameHeaderAndSizes(once, again);
  ASSERT_EQ(again.lines.size(), once.lines.size());
  for (std::size_t l = 0; l < once.lines.size(); ++l) {
    SCOPED_TRACE("line " + std::to_string(l));
    const QRVPointList& before = *once.lines[l];
    const QRVPointList& after = *again.lines[l];
    EXPECT_EQ(after.line_type, before.line_type);
    const bool closed_now = before.closure == kClosureClosed &&
                            after.closure == kClosureOpen &&
                            before.line_type != ' ';
    EXPECT_TRUE(after.closure == before.closure || closed_now)
        << "closure " << before.closure << " became " << after.closure;
    // Only a closed line may start elsewhere.
    const std::size_t starts =
        before.closure == kClosureClosed ? before.points.size() : 1;
    std::string error;
    bool matched = false;
    for (std::size_t start = 0; start < starts && !matched; ++start) {
      error = MatchLine(before, after, start, once.size_count, changes);
      matched = error.empty();
    }
    EXPECT_TRUE(matched) << error;
  }
}

TEST(RoundTripTest, WrittenDocumentLoadsBackAsWritten) {
  int pieces = 0;
  for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string text = GeneratePiece(OptionsForSeed(seed));
    LoadedDoc original(text);
    ASSERT_EQ(original.result, kConverted);
    const Conversion first = ConvertDoc(original.doc);
    ASSERT_EQ(first.result, kConverted);
    const LoadedDoc back(first.text);
    ASSERT_EQ(back.result, kConverted);
    EXPECT_EQ(back.run.inter_flag, 0);
    ExpectModelWritten(original.doc, back.doc);
    if (HasFailure()) break;
    ++pieces;
  }
  std::printf("round trip: %d generated pieces\n", pieces);
}

TEST(RoundTripTest, SecondConversionChangesNothingSettled) {
  SecondRunChanges changes;
  int pieces = 0;
  for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LoadedDoc original(GeneratePiece(OptionsForSeed(seed)));
    ASSERT_EQ(original.result, kConverted);
    const Conversion first = ConvertDoc(original.doc);
    ASSERT_EQ(first.result, kConverted);

    const LoadedDoc once(first.text);
    ASSERT_EQ(once.result, kConverted);
    LoadedDoc converting(first.text);
    const Conversion second = ConvertDoc(converting.doc);
    ASSERT_EQ(second.result, kConverted);
    if (second.outcome.changed) ++changes.runs_changed;
    const LoadedDoc again(second.text);
    ASSERT_EQ(again.result, kConverted);
    ExpectSettled(once.doc, again.doc, &changes);
    if (HasFailure()) break;
    ++pieces;
  }
  std::printf(
      "second conversion over %d pieces: %d with changes; lines closed %d, "
      "rotated %d; points removed %d, promoted %d; corners marked %d, "
      "S cleared %d\n",
      pieces, changes.runs_changed, changes.lines_closed, changes.lines_rotated,
      changes.points_removed, changes.points_promoted, changes.corners_marked,
      changes.s_cleared);
}

}  // namespace
}  // namespace tolvan
