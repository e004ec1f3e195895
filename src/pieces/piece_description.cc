/*
 * Builds a GradedPiece from a grade file's document and its output plan, or from a path by running
 * the conversion and watching it. DescribeConversion gives RunConversion an observer, which copies
 * the document when it is loaded and later describes either the normalised document or that copy,
 * through DescribePiece. DescribePiece walks lines, then points, then sizes, and stops at the
 * first failure, so the piece can be half filled when it returns false. All the code here shares
 * one layout of positions, with the sizes of a vertex side by side, and KeepFirstSize relies on it
 * to cut a piece down to one size.
 */
#include "pieces/piece_description.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "interchange/rul_table.h"
#include "interchange/text.h"
#include "model/points.h"
#include "model/result.h"
#include "model/run_state.h"
#include "output/sink.h"

namespace tolvan::interchange {
namespace {

// A null field counts as an empty text, because a std::string must not be built from a null
// pointer.
std::string Unpadded(const char* field) {
  return std::string(TrimBlanks(field != nullptr ? field : ""));
}

// "line 2 (type 'A'), point 5 (number 12)", 1-based, for messages.
std::string PointName(const QRVPointList& line, std::size_t line_index,
                      std::size_t point_index, int number) {
  std::string name = "line " + std::to_string(line_index + 1) + " (type '" +
                     std::string(1, line.line_type) + "'), point " +
                     std::to_string(point_index + 1);
  if (number >= 0) name += " (number " + std::to_string(number) + ")";
  return name;
}

// An open line whose last point is an explicit closing copy (it repeats the
// first in its base position and in every size) made one closed line of the
// other points.
void DropClosingCopy(std::size_t sizes, GradedLine* line) {
  // With 5 vertices in 3 sizes there are 15 positions: entries 0 to 2 are compared with 12 to 14,
  // and a match leaves 4 vertices and 12 positions. Both arrays must shrink together, or the index
  // v * sizes + s would no longer match the vertices. A line of one point is left alone, as it
  // would match itself.
  const std::size_t count = line->vertices.size();
  if (line->closed || count < 2) return;
  const GradedVertex& first = line->vertices.front();
  const GradedVertex& last = line->vertices.back();
  const bool copy =
      first.x == last.x && first.y == last.y &&
      std::equal(line->positions.begin(),
                 line->positions.begin() + static_cast<std::ptrdiff_t>(sizes),
                 line->positions.end() - static_cast<std::ptrdiff_t>(sizes));
  if (copy) {
    line->closed = true;
    line->vertices.pop_back();
    line->positions.resize((count - 1) * sizes);
  }
}

}  // namespace

bool DescribePiece(const QRVGradeFile& doc, const OutputPlan& plan,
                   GradedPiece* piece, std::string* error) {
  *piece = GradedPiece();
  if (doc.size_count < 1) {
    *error = "the piece has no size";
    return false;
  }
  if (static_cast<std::size_t>(doc.size_count) > kMaxRulSizes) {
    *error = "the piece has " + std::to_string(doc.size_count) +
             " sizes; an export holds at most " + std::to_string(kMaxRulSizes);
    return false;
  }
  const auto sizes = static_cast<std::size_t>(doc.size_count);
  piece->piece_name = Unpadded(doc.header_text1);
  piece->style_name = Unpadded(doc.header_text2);
  piece->mirrored = doc.mirrored != 0;
  const auto text = [&](const char* what, const char* field) {
    const std::string value = Unpadded(field);
    if (!value.empty()) {
      piece->not_carried.push_back(std::string(what) + " " +
                                   QuoteForMessage(value));
    }
  };
  const auto number = [&](const char* what, int value) {
    if (value != 0) {
      piece->not_carried.push_back(std::string(what) + " (" +
                                   std::to_string(value) + ")");
    }
  };
  text("header text 3", doc.header_text3);
  number("header number 1", doc.header_number1);
  number("header number 2", doc.header_number2);
  number("header number 3", doc.header_number3);
  // Unlike the texts and numbers around it, the kind is listed for either value, since zero here
  // means numeric and not absent.
  piece->not_carried.push_back(
      std::string("the size table's kind ") +
      (doc.alphanumeric != 0 ? "(alphanumeric)" : "(numeric)"));
  text("the digitizer name", doc.digitizer);
  text("the size label", doc.size_label);
  number("the size step", doc.size_step);
  for (std::size_t s = 0; s < sizes; ++s) {
    piece->size_names.push_back(Unpadded(doc.size_names[s]));
  }
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    const std::size_t count = line.points.size();
    // From here on the piece's line indexes can fall behind the document's. Messages and plan
    // calls therefore use l, the index in the document.
    if (count == 0) continue;  // No record describes it.
    GradedLine graded;
    graded.type = line.line_type;
    graded.closed = line.closure == kClosureClosed;
    graded.positions.resize(count * sizes);
    for (std::size_t i = 0; i < count; ++i) {
      const QRVPoint& point = *line.points[i];
      // A graded point needs at least one growth entry more than there are sizes: with 3 sizes, 3
      // entries are refused and 4 pass. IsGraded is tested first because the cast to QRVGPoint is
      // valid for graded points alone.
      if (point.IsGraded() &&
          static_cast<const QRVGPoint&>(point).growth.Count() <=
              doc.size_count) {
        *error = PointName(line, l, i, plan.Number(l, i)) +
                 " has no growth for every size";
        return false;
      }
      GradedVertex vertex;
      vertex.x = point.x;
      vertex.y = point.y;
      vertex.corner = AttributeHasAny(point, "N");
      vertex.rule = plan.Rule(l, i);
      graded.vertices.push_back(vertex);
      for (std::size_t s = 0; s < sizes; ++s) {
        if (!plan.Position(l, i, static_cast<int>(s + 1),
                           &graded.positions[i * sizes + s],
                           UngradedRule::kDisplay)) {
          *error = PointName(line, l, i, plan.Number(l, i)) +
                   ": its position in size " + std::to_string(s + 1) + " ('" +
                   piece->size_names[s] + "') does not fit 32 bits";
          return false;
        }
      }
    }
    // This has to wait until the loop has filled the positions of the whole line, since the
    // comparison covers every size and not just the base position.
    DropClosingCopy(sizes, &graded);
    piece->lines.push_back(std::move(graded));
  }
  piece->rule_count = static_cast<int>(std::min<std::int64_t>(
      plan.RuleCount(), std::numeric_limits<int>::max()));
  // The plan counts sizes from 1 and the piece from 0, so a base size of 3 is stored as 2.
  if (const std::optional<int> base = plan.BaseSize(doc.size_count)) {
    piece->base_size = static_cast<std::size_t>(*base - 1);
  }
  return true;
}

namespace {

// Sees the run and describes the piece once: as normalised when the file
// needs conversion, else as loaded, from a copy of the document taken
// before the passes changed it.
class PieceCollector : public RunObserver {
 public:
  void Loaded(const QRVGradeFile& doc) override {
    // The copy gets this collector's own run state, so it does not depend on the run being
    // observed. Normalised reads the copy when nothing changed, so Loaded must have come before
    // it.
    loaded_ = std::make_unique<QRVGradeFile>(doc.input_path.c_str(), &run_);
    CopyDocument(doc, loaded_.get());
  }
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override {
    changed_ = outcome.changed;
    size_added_ = changed_ && outcome.stats.size_added;
    if (changed_) {
      const OutputPlan plan(doc, PlanMode::kConverted, outcome.highest);
      described_ = DescribePiece(doc, plan, &piece_, &error_);
    } else {
      const OutputPlan plan(*loaded_, PlanMode::kAsLoaded);
      described_ = DescribePiece(*loaded_, plan, &piece_, &error_);
    }
    loaded_.reset();
  }

  // Moves the piece the converted file describes into `run`.
  void Take(DescribedRun* run) {
    run->as_converted = changed_;
    run->size_added = size_added_;
    run->described = described_;
    run->piece = std::move(piece_);
    run->error = std::move(error_);
  }

 private:
  // Declared before loaded_ so that it is destroyed after it: the copied document was given this
  // object's address.
  RunState run_;  // The copy's run: never used for a report.
  std::unique_ptr<QRVGradeFile> loaded_;
  GradedPiece piece_;
  std::string error_;
  bool described_ = false;
  bool changed_ = false;
  bool size_added_ = false;
};

}  // namespace

void KeepFirstSize(GradedPiece* piece) {
  // Read before size_names is cut, because size_count() is the length of that list. The positions
  // are then packed in place: with 3 sizes, vertex 2 moves from entry 6 to entry 2. The source
  // index is never below the target, so no entry is overwritten before it is read.
  const std::size_t sizes = piece->size_count();
  if (sizes <= 1) return;
  for (GradedLine& line : piece->lines) {
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      line.positions[v] = line.positions[v * sizes];
    }
    line.positions.resize(line.vertices.size());
  }
  piece->size_names.resize(1);
  if (piece->base_size != 0) piece->base_size.reset();
}

DescribedRun DescribeConversion(const char* input_path) {
  DescribedRun described;
  PieceCollector collector;
  CountingSink sink;  // The converted file itself is not wanted.
  RunRequest request;
  request.input_path = input_path;
  request.sink = &sink;
  request.observer = &collector;
  described.run = RunConversion(request);
  const RunOutcome& run = described.run;
  // This says that the run produced a piece to look at, not that describing it worked.
  // DescribePiece may still have failed, which `described` and `error` tell after Take.
  described.convertible =
      run.loaded && !run.inter &&
      (run.result == kConverted || run.result == kNoConversionNeeded);
  if (described.convertible) collector.Take(&described);
  return described;
}

}  // namespace tolvan::interchange
