#include "output/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/layout.h"
#include "format/record_file.h"
#include "format/records.h"
#include "model/result.h"
#include "model/run_state.h"
#include "output/plan.h"
#include "output/sink.h"

namespace tolvan {
namespace {

// Point numbers and rule numbers have five columns.
constexpr std::int64_t kMaxNumber =
    LargestInColumns(point_record::kNumber.width);

// Writes the four sections of `doc` to `file`, giving out the point numbers
// that the plan counts on from `highest` and storing them in the points.
// Returns false as soon as a value does not fit its columns or a write fails.
bool WriteSections(QRVGradeFile& doc, int highest, QRVRecordFile* file) {
  // The size table only holds names for kMaxSizes sizes.
  if (doc.size_name_overflow || doc.size_count > kMaxSizes) return false;
  const auto written = [file](bool fitted) {
    return fitted && !file->write_failed;
  };

  // Section 1.
  if (!written(WriteHeaderRecord(file, doc.header_text1, doc.header_text2,
                                 doc.header_text3, doc.mirrored,
                                 doc.header_number1, doc.header_number2,
                                 doc.header_number3))) {
    return false;
  }

  // Section 2, giving out point numbers.
  const OutputPlan plan(doc, PlanMode::kConverted, highest);
  if (plan.RuleCount() > kMaxNumber) return false;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    if (line.Empty()) continue;  // A closing record needs a first point.
    const int inter = line.line_type != ' ' ? 1 : 0;
    const std::size_t count = line.points.size();
    for (std::size_t i = 0; i < count; ++i) {
      QRVPoint& point = *line.points[i];
      if (plan.GivesNewNumber(l, i)) {
        if (plan.Number(l, i) > kMaxNumber) return false;
        point.number = plan.Number(l, i);
      }
      // A closed line's last point is not its end: the closing record is.
      const bool last = i + 1 == count;
      const int closure =
          last && line.closure == kClosureOpen ? kClosureOpen : kClosureNo;
      if (!written(WritePointRecord(file, point.number, plan.Rule(l, i),
                                    point.attribute, point.x, point.y, inter,
                                    line.line_type, point.aux, closure))) {
        return false;
      }
    }
    if (line.closure == kClosureClosed) {
      const QRVPoint& first = line.First();
      if (!written(WritePointRecord(file, -1, -1, "", first.x, first.y, inter,
                                    line.line_type, -1, kClosureClosed))) {
        return false;
      }
    }
  }

  // Section 3: the terminator, the size-table header and the size names.
  if (!written(WriteSizeTableHeader(file, doc.alphanumeric, doc.digitizer,
                                    doc.size_label, doc.size_step,
                                    doc.size_count))) {
    return false;
  }
  for (int first = 0; first < doc.size_count;
       first += size_name_record::kNamesPerRecord) {
    const int names = size_name_record::NamesInRecord(doc.size_count, first);
    if (!written(WriteSizeNames(file, names, doc.size_names + first))) {
      return false;
    }
  }

  // Section 4: for every size, the position of every graded and promoted
  // point in section 2 order. The points that have growth records are
  // gathered once, so that each size walks only them. A graded point's
  // position is its base position plus its own growth entry, read straight
  // from its table when the table holds every size (else through the plan,
  // which reports a missing entry). A promoted point's positions are
  // computed first, point by point for all sizes, while its neighbours'
  // growth tables are at hand, and then written size by size.
  constexpr std::size_t kNoPositions = static_cast<std::size_t>(-1);
  struct Written {
    const QRVGrowth* growth;  // Graded with a full table; else null.
    std::size_t positions;    // Promoted: its first precomputed position.
    std::size_t line;
    std::size_t index;
    int x;
    int y;
    int number;
    int rule;
  };
  const auto sizes = static_cast<std::size_t>(std::max(doc.size_count, 0));
  std::vector<Written> written_points;
  written_points.reserve(static_cast<std::size_t>(plan.RuleCount()));
  std::size_t promoted = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const OutputRole role = plan.Role(l, i);
      if (role == OutputRole::kUngraded) continue;
      const QRVPoint& point = *line.points[i];
      const QRVGrowth* growth = nullptr;
      std::size_t positions = kNoPositions;
      if (role == OutputRole::kGraded) {
        const GrowthTable& table = static_cast<const QRVGPoint&>(point).growth;
        if (table.Count() > doc.size_count) growth = table.entries().data();
      } else {
        positions = promoted++ * sizes;
      }
      written_points.push_back({growth, positions, l, i, point.x, point.y,
                                point.number, plan.Rule(l, i)});
    }
  }
  std::vector<OutputPosition> promoted_positions(promoted * sizes);
  for (const Written& point : written_points) {
    if (point.positions == kNoPositions) continue;
    for (int size = 1; size <= doc.size_count; ++size) {
      if (!plan.Position(
              point.line, point.index, size,
              &promoted_positions[point.positions +
                                  static_cast<std::size_t>(size) - 1])) {
        return false;
      }
    }
  }
  for (int size = 1; size <= doc.size_count; ++size) {
    const char* name = doc.size_names[size - 1];
    for (const Written& point : written_points) {
      OutputPosition position;
      if (point.positions != kNoPositions) {
        position = promoted_positions[point.positions +
                                      static_cast<std::size_t>(size) - 1];
      } else if (point.growth != nullptr) {
        if (!PositionInSize(point.x, point.y, point.growth[size], &position)) {
          return false;
        }
      } else if (!plan.Position(point.line, point.index, size, &position)) {
        return false;
      }
      if (!written(WriteGrowthRecord(file, point.number, point.rule, name,
                                     position.x, position.y))) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int WriteGradeFile(QRVGradeFile& doc, int highest, OutputSink* sink) {
  const auto fail = [&doc, sink](FailureKind kind, const IoError& error) {
    if (doc.run != nullptr) {
      RunFailure failure;
      failure.kind = kind;
      failure.io = error;
      doc.run->OutputFailed(sink->name(), failure);
    }
    return kOutputNotWritten;
  };
  if (!sink->Open()) return fail(FailureKind::kOutputNotOpened, sink->error());
  // The sink discards what it got on every way out but the finished one, an
  // exception included.
  struct Discarder {
    OutputSink* sink;
    ~Discarder() {
      if (sink != nullptr) sink->Discard();
    }
  } discarder{sink};

  QRVRecordFile file;
  // The whole text, for a sink that gets its bytes through Write.
  std::string text;
  const bool attached = sink->Attach(&file);
  if (!attached) {
    AttachRecordFile(&file, nullptr);
    file.sink = &text;
  }
  if (!WriteSections(doc, highest, &file)) {
    if (!file.write_failed) return fail(FailureKind::kValueDoesNotFit, {});
    const int os_error = errno;  // Of the failed write.
    return fail(FailureKind::kOutputNotWritten,
                IoError{IoStep::kWrite, os_error,
                        static_cast<unsigned long>(os_error)});
  }
  if ((!attached && !sink->Write(text)) || !sink->Finish()) {
    return fail(FailureKind::kOutputNotWritten, sink->error());
  }
  discarder.sink = nullptr;
  return kConverted;
}

int WriteGradeFile(QRVGradeFile& doc, int highest) {
  FileSink sink(doc.run != nullptr ? doc.run->output_path() : std::string());
  return WriteGradeFile(doc, highest, &sink);
}

int WriteGradeFileTo(QRVGradeFile& doc, int highest, std::string* out) {
  StringSink sink(out, nullptr);
  return WriteGradeFile(doc, highest, &sink);
}

}  // namespace tolvan
