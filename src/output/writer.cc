#include "output/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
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

constexpr std::size_t kLineEndLength = sizeof kLineEnd - 1;
// Room for any record line and its line end.
constexpr std::size_t kLineRoom = kLineBufferSize + kLineEndLength;
// The converted text goes to the sink in blocks of this size: large enough
// that handing on a block costs little against formatting it, small against
// the memory a conversion may hold.
constexpr std::size_t kBlockSize = std::size_t{64} << 10;

// A point that has growth records: graded, or promoted (growth from its
// graded neighbours), in section 2 order; 24 bytes. Its position in size s
// is its base position plus the entry of size s in its column of one of two
// tables of rows (see Prepared): the document's growth arena, where the
// loader put the graded points' tables, or the rows the check worked out
// for the promoted points (and for any graded point whose table is not in
// the arena), so that one branch-free loop writes and checks every record.
struct Written {
  std::uint32_t column;
  std::uint32_t rows;  // 0: the document's arena; 1: the check's rows.
  int x;               // Base position.
  int y;
  char numbers[8 + 2];  // Columns 1 to 10 of its growth records.
};
static_assert(growth_record::kRule.end() == sizeof Written::numbers);

// Rows of growth entries `stride` apart, from the row of size 1.
struct Rows {
  const QRVGrowth* first = nullptr;
  std::size_t stride = 0;
  // Size `size` (1 up) of column `column`.
  const QRVGrowth& At(int size, std::uint32_t column) const {
    return first[static_cast<std::size_t>(size - 1) * stride + column];
  }
};

// What the check found and worked out for the writing: the points of
// section 4, their two tables of rows (the check's own held in `own_rows`),
// and the file's length.
struct Prepared {
  std::vector<Written> written;
  Rows rows[2];
  std::vector<QRVGrowth> own_rows;
  std::uint64_t bytes = 0;
};

// The closure a point record of a line carries: a closed line's last point
// is not its end (the closing record is); an open line's is.
int ClosureOfRecord(const QRVPointList& line, std::size_t index) {
  return index + 1 == line.points.size() && line.closure == kClosureOpen
             ? kClosureOpen
             : kClosureNo;
}

int InterOf(const QRVPointList& line) { return line.line_type != ' ' ? 1 : 0; }

// What does not fit, for the run's failure: the field as the record checks
// (format/records.h) name it, and where it is in the output.
ValueNotFitting Misfit(const FieldMisfit& field, std::uint64_t line,
                       int point = -1, int size = 0) {
  return ValueNotFitting{field.field, field.value,
                         field.width, static_cast<std::int64_t>(line),
                         point,       size};
}

// A misfit of a name of sizes `first` + 1 on (at most a record's ten).
ValueNotFitting SizeNameMisfit(const QRVGradeFile& doc, int first, int names,
                               std::uint64_t line) {
  int index = 0;
  if (const FieldMisfit name =
          SizeNamesMisfit(names, doc.size_names + first, &index)) {
    return Misfit(name, line, -1, first + index + 1);
  }
  // A name that fits six columns but not a growth record's, or a record of
  // no names: no length is known.
  return Misfit({"size name", 0, size_name_record::kNameWidth}, line, -1,
                first + 1);
}

// Whether every graded point's growth table holds every size of the size
// table, as the plan's positions need: the loader's always do.
bool EveryTableHoldsEverySize(const QRVGradeFile& doc) {
  const int sizes = std::max(doc.size_count, 0);
  if (sizes == 0) return true;
  for (const auto& line : doc.lines) {
    for (const auto& point : line->points) {
      if (point->IsGraded() &&
          static_cast<const QRVGPoint&>(*point).growth.Count() <= sizes) {
        return false;
      }
    }
  }
  return true;
}

// The check, before any byte is written, that every value of the file fits
// its columns: the header, every point record with the point numbers the
// plan gives out, the size table, and every growth record, the interpolated
// positions of the promoted points included. Each step stops at the first
// value that does not fit, with what it is in `misfit`; on the way it counts
// the file's records and bytes and works out what the writing of section 4
// needs (Prepared). It changes nothing in the document: the numbers go into
// the points once the whole file fits (NumberPoints).
class Checker {
 public:
  Checker(const QRVGradeFile& doc, const OutputPlan& plan, Prepared* prepared)
      : doc_(doc),
        plan_(plan),
        prepared_(*prepared),
        sizes_(std::max(doc.size_count, 0)) {}

  enum class Result { kFits, kDoesNotFit, kTableWithoutEverySize };

  Result Check(ValueNotFitting* misfit) {
    misfit_ = misfit;
    if (!CheckHeader() || !CheckPointRecords() || !CheckSizeTable()) {
      return Result::kDoesNotFit;
    }
    if (!EveryTableHoldsEverySize(doc_)) return Result::kTableWithoutEverySize;
    if (!PrepareGrowth() || !CheckGrowthPositions()) return Result::kDoesNotFit;
    prepared_.bytes = bytes_ + records_ * kLineEndLength;
    return Result::kFits;
  }

 private:
  bool Refuse(const ValueNotFitting& misfit) {
    *misfit_ = misfit;
    return false;
  }

  bool CheckHeader() {
    // The size-2 name that the one-size extension made was cut to six
    // characters; it was longer (by how much is no longer known).
    if (doc_.size_name_overflow) {
      return Refuse(
          Misfit({"size name", 0, size_name_record::kNameWidth}, 0, -1, 2));
    }
    // The size table only holds names for kMaxSizes sizes.
    if (doc_.size_count > kMaxSizes) return false;
    if (const FieldMisfit field = HeaderRecordMisfit(
            doc_.header_text1, doc_.header_text2, doc_.header_text3,
            doc_.header_number1, doc_.header_number2, doc_.header_number3)) {
      return Refuse(Misfit(field, 1));
    }
    records_ = 1;
    bytes_ = header_record::kWidth;
    return true;
  }

  // Section 2, with the point numbers the plan gives out.
  bool CheckPointRecords() {
    if (plan_.RuleCount() > kMaxNumber) {
      // Given out one after another: the first that does not fit.
      return Refuse(Misfit(
          {"rule number", kMaxNumber + 1, point_record::kRule.width}, 0));
    }
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      if (line.Empty()) continue;  // A closing record needs a first point.
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        const QRVPoint& point = *line.points[i];
        const std::uint64_t at = records_ + i + 1;
        if (plan_.GivesNewNumber(l, i) && plan_.Number(l, i) > kMaxNumber) {
          return Refuse(Misfit(
              {"point number", plan_.Number(l, i), point_record::kNumber.width},
              at));
        }
        const int number = plan_.Number(l, i);
        if (const FieldMisfit field = PointRecordMisfit(
                number, plan_.Rule(l, i), point.attribute, point.x, point.y,
                line.line_type, point.aux)) {
          return Refuse(Misfit(field, at, number));
        }
      }
      const std::size_t closing = line.closure == kClosureClosed ? 1 : 0;
      if (closing != 0) {
        if (const FieldMisfit field =
                PointRecordMisfit(-1, -1, "", line.First().x, line.First().y,
                                  line.line_type, -1)) {
          return Refuse(Misfit(field, records_ + line.points.size() + 1));
        }
      }
      records_ += line.points.size() + closing;
      bytes_ += (line.points.size() + closing) * point_record::kWidth;
    }
    return true;
  }

  // Section 3: the terminator, the size-table header and the size names.
  bool CheckSizeTable() {
    if (const FieldMisfit field = SizeTableHeaderMisfit(
            doc_.digitizer, doc_.size_label, doc_.size_step, doc_.size_count)) {
      return Refuse(Misfit(field, records_ + 2));  // After the terminator.
    }
    records_ += 2;
    bytes_ += kSectionTerminatorZeros + size_table_record::kWidth;
    for (int first = 0; first < doc_.size_count;
         first += size_name_record::kNamesPerRecord) {
      const int names = size_name_record::NamesInRecord(doc_.size_count, first);
      if (!SizeNamesFit(names, doc_.size_names + first)) {
        return Refuse(SizeNameMisfit(doc_, first, names, records_ + 1));
      }
      ++records_;
      bytes_ +=
          static_cast<std::uint64_t>(size_name_record::Name(names - 1).end());
    }
    for (int size = 1; size <= sizes_; ++size) {
      if (!GrowthSizeNameFits(doc_.size_names[size - 1])) {
        return Refuse(SizeNameMisfit(doc_, size - 1, 1, 0));
      }
    }
    return true;
  }

  // Whether a graded point's table is a column of the document's arena,
  // where the loader put the graded points' tables.
  bool InArena(const QRVPoint& point) const {
    const GrowthStorage* arena = doc_.growth_arena.get();
    return arena != nullptr &&
           static_cast<const QRVGPoint&>(point).growth.storage() == arena;
  }

  // The columns of the check's own rows: one per promoted point, and per
  // graded point outside the arena.
  std::size_t OwnColumns() const {
    std::size_t columns = 0;
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      const QRVPointList& line = *doc_.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        const OutputRole role = plan_.Role(l, i);
        if (role == OutputRole::kPromoted ||
            (role == OutputRole::kGraded && !InArena(*line.points[i]))) {
          ++columns;
        }
      }
    }
    return columns;
  }

  // Section 4: the points with growth records in section 2 order, each with
  // its numbers and the rows of its positions.
  bool PrepareGrowth() {
    prepared_.written.reserve(static_cast<std::size_t>(plan_.RuleCount()));
    own_columns_ = OwnColumns();
    prepared_.own_rows.resize(own_columns_ * static_cast<std::size_t>(sizes_));
    if (const GrowthStorage* arena = doc_.growth_arena.get();
        arena != nullptr && sizes_ > 0) {
      const auto stride = static_cast<std::size_t>(arena->stride());
      prepared_.rows[0] = Rows{arena->Column(0) + stride, stride};
    }
    prepared_.rows[1] = Rows{prepared_.own_rows.data(), own_columns_};
    positions_.resize(static_cast<std::size_t>(sizes_));
    for (std::size_t l = 0; l < doc_.lines.size(); ++l) {
      for (std::size_t i = 0; i < doc_.lines[l]->points.size(); ++i) {
        if (plan_.Role(l, i) != OutputRole::kUngraded && !PrepareEntry(l, i)) {
          return false;
        }
      }
    }
    return true;
  }

  // Entry `size` of column `column` of the check's own rows.
  QRVGrowth& OwnEntry(int size, std::uint32_t column) {
    return prepared_
        .own_rows[static_cast<std::size_t>(size - 1) * own_columns_ + column];
  }

  bool PrepareEntry(std::size_t l, std::size_t i) {
    const QRVPoint& point = *doc_.lines[l]->points[i];
    const int number = plan_.Number(l, i);
    // Its record of size 1.
    const std::uint64_t first_growth = records_ + 1 + prepared_.written.size();
    if (const FieldMisfit field =
            GrowthNumbersMisfit(number, plan_.Rule(l, i))) {
      return Refuse(Misfit(field, first_growth, number, 1));
    }
    Written entry{0, 1, point.x, point.y, {}};
    FormatGrowthNumbers(entry.numbers, number, plan_.Rule(l, i));
    if (plan_.Role(l, i) == OutputRole::kPromoted) {
      // Kept as growth from the base position: a position that fits lies
      // an int away from it.
      if (!plan_.Positions(l, i, sizes_, positions_.data(), 1)) {
        // An interpolated position outside 32 bits, or beyond its base
        // position by more than a growth offset holds.
        return Refuse(
            Misfit({"interpolated position", 0, 0}, first_growth, number));
      }
      for (int size = 1; size <= sizes_; ++size) {
        const OutputPosition& position =
            positions_[static_cast<std::size_t>(size - 1)];
        OwnEntry(size, own_used_) =
            QRVGrowth{static_cast<int>(std::int64_t{position.x} - point.x),
                      static_cast<int>(std::int64_t{position.y} - point.y)};
      }
      entry.column = own_used_++;
    } else if (InArena(point)) {
      entry.rows = 0;
      entry.column = static_cast<std::uint32_t>(
          static_cast<const QRVGPoint&>(point).growth.column());
    } else {
      const GrowthTable& table = static_cast<const QRVGPoint&>(point).growth;
      for (int size = 1; size <= sizes_; ++size) {
        OwnEntry(size, own_used_) = table[size];
      }
      entry.column = own_used_++;
    }
    prepared_.written.push_back(entry);
    return true;
  }

  // Every position of section 4, size by size as the rows lie.
  bool CheckGrowthPositions() {
    const std::vector<Written>& written = prepared_.written;
    for (int size = 1; size <= sizes_; ++size) {
      for (std::size_t k = 0; k < written.size(); ++k) {
        const Written& point = written[k];
        const QRVGrowth& growth =
            prepared_.rows[point.rows].At(size, point.column);
        const std::int64_t x = std::int64_t{point.x} + growth.dx;
        const std::int64_t y = std::int64_t{point.y} + growth.dy;
        // The check inline, once a record; which field it refused, only
        // for the one that does not fit.
        if (!CoordinateFits(x) || !CoordinateFits(y)) {
          const std::uint64_t line =
              records_ + 1 +
              static_cast<std::uint64_t>(size - 1) * written.size() + k;
          return Refuse(Misfit(PositionMisfit(x, y), line, -1, size));
        }
      }
    }
    const std::uint64_t growth_records =
        static_cast<std::uint64_t>(written.size()) *
        static_cast<std::uint64_t>(sizes_);
    records_ += growth_records;
    bytes_ += growth_records * growth_record::kWidth;
    return true;
  }

  const QRVGradeFile& doc_;
  const OutputPlan& plan_;
  Prepared& prepared_;
  const int sizes_;
  ValueNotFitting* misfit_ = nullptr;
  std::uint64_t records_ = 0;
  std::uint64_t bytes_ = 0;
  std::size_t own_columns_ = 0;
  std::uint32_t own_used_ = 0;
  std::vector<OutputPosition> positions_;
};

// Gives the points the numbers the plan gives out.
void NumberPoints(QRVGradeFile& doc, const OutputPlan& plan) {
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      if (plan.GivesNewNumber(l, i)) line.points[i]->number = plan.Number(l, i);
    }
  }
}

// The converted text on its way to the sink: one buffer, handed on whole
// each time it fills. A failed hand-on stops the writing.
class OutputBuffer {
 public:
  // A buffer of at most one block, and no larger than the file.
  OutputBuffer(OutputSink* sink, std::uint64_t bytes)
      : sink_(sink),
        size_(static_cast<std::size_t>(
            std::min<std::uint64_t>(bytes + kLineRoom, kBlockSize))),
        data_(std::make_unique<char[]>(size_)),
        next_(data_.get()) {}

  // Where the next line goes, with room for any record and its line end;
  // null when handing on the full buffer failed.
  char* Line() {
    if (static_cast<std::size_t>(data_.get() + size_ - next_) < kLineRoom &&
        !Flush()) {
      return nullptr;
    }
    return next_;
  }
  // Ends the line at `line` after `columns` columns.
  void EndLine(char* line, int columns) {
    char* end = line + columns;
    std::memcpy(end, kLineEnd, kLineEndLength);
    next_ = end + kLineEndLength;
  }
  // Hands on what the buffer holds.
  bool Flush() {
    const auto held = static_cast<std::size_t>(next_ - data_.get());
    next_ = data_.get();
    return held == 0 || sink_->Write(std::string_view(data_.get(), held));
  }

 private:
  OutputSink* sink_;
  std::size_t size_;
  std::unique_ptr<char[]> data_;
  char* next_;
};

// Writes the file that Check found to fit. Returns false when the sink
// failed to take its bytes.
bool Emit(const QRVGradeFile& doc, const OutputPlan& plan,
          const Prepared& prepared, OutputBuffer* out) {
  char* line = out->Line();
  if (line == nullptr) return false;
  out->EndLine(line, FormatHeaderRecord(
                         line, doc.header_text1, doc.header_text2,
                         doc.header_text3, doc.mirrored, doc.header_number1,
                         doc.header_number2, doc.header_number3));

  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line_of_points = *doc.lines[l];
    if (line_of_points.Empty()) continue;
    const int inter = InterOf(line_of_points);
    const char type = line_of_points.line_type;
    for (std::size_t i = 0; i < line_of_points.points.size(); ++i) {
      const QRVPoint& point = *line_of_points.points[i];
      if ((line = out->Line()) == nullptr) return false;
      out->EndLine(line, FormatPointRecord(line, point.number, plan.Rule(l, i),
                                           point.attribute, point.x, point.y,
                                           inter, type, point.aux,
                                           ClosureOfRecord(line_of_points, i)));
    }
    if (line_of_points.closure == kClosureClosed) {
      const QRVPoint& first = line_of_points.First();
      if ((line = out->Line()) == nullptr) return false;
      out->EndLine(line, FormatPointRecord(line, -1, -1, "", first.x, first.y,
                                           inter, type, -1, kClosureClosed));
    }
  }

  if ((line = out->Line()) == nullptr) return false;
  out->EndLine(line, FormatSectionTerminator(line));
  if ((line = out->Line()) == nullptr) return false;
  out->EndLine(line, FormatSizeTableHeader(line, doc.alphanumeric,
                                           doc.digitizer, doc.size_label,
                                           doc.size_step, doc.size_count));
  for (int first = 0; first < doc.size_count;
       first += size_name_record::kNamesPerRecord) {
    const int names = size_name_record::NamesInRecord(doc.size_count, first);
    if ((line = out->Line()) == nullptr) return false;
    out->EndLine(line, FormatSizeNames(line, names, doc.size_names + first));
  }

  // Section 4: size by size, every point with growth records in section 2
  // order; its first twenty columns are its numbers and the size's name.
  using growth_record::kSizeName;
  using growth_record::kX;
  constexpr auto kNumbers = sizeof Written::numbers;
  for (int size = 1; size <= doc.size_count; ++size) {
    char name[growth_record::kWidth];
    FormatGrowthSizeName(name, doc.size_names[size - 1]);
    for (const Written& point : prepared.written) {
      if ((line = out->Line()) == nullptr) return false;
      std::memcpy(line, point.numbers, kNumbers);
      std::memcpy(line + kSizeName.offset, name + kSizeName.offset,
                  static_cast<std::size_t>(kX.offset - kSizeName.offset));
      const QRVGrowth& growth =
          prepared.rows[point.rows].At(size, point.column);
      FormatGrowthPosition(line, std::int64_t{point.x} + growth.dx,
                           std::int64_t{point.y} + growth.dy);
      out->EndLine(line, growth_record::kWidth);
    }
  }
  return out->Flush();
}

}  // namespace

int WriteGradeFile(QRVGradeFile& doc, PlanMode mode, int highest,
                   OutputSink* sink) {
  const auto fail = [&doc, sink](FailureKind kind, const IoError& error,
                                 const ValueNotFitting& value = {}) {
    if (doc.run != nullptr) {
      RunFailure failure;
      failure.kind = kind;
      failure.io = error;
      failure.value = value;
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

  const OutputPlan plan(doc, mode, highest);
  Prepared prepared;
  ValueNotFitting misfit;
  switch (Checker(doc, plan, &prepared).Check(&misfit)) {
    case Checker::Result::kFits:
      break;
    case Checker::Result::kDoesNotFit:
      return fail(FailureKind::kValueDoesNotFit, {}, misfit);
    case Checker::Result::kTableWithoutEverySize:
      if (doc.run != nullptr) {
        RunFailure failure;
        failure.kind = FailureKind::kInternalError;
        doc.run->Fail(failure);
      }
      return kRunFailedInLibrary;
  }
  NumberPoints(doc, plan);
  // A sink that keeps no bytes takes the length the check counted, and
  // nothing is formatted for it.
  bool written = sink->TakeLength(prepared.bytes);
  if (!written) {
    OutputBuffer out(sink, prepared.bytes);
    written = Emit(doc, plan, prepared, &out);
  }
  if (!written || !sink->Finish()) {
    return fail(FailureKind::kOutputNotWritten, sink->error());
  }
  discarder.sink = nullptr;
  return kConverted;
}

int WriteGradeFile(QRVGradeFile& doc, PlanMode mode, int highest,
                   const std::string& path) {
  FileSink sink(path);
  return WriteGradeFile(doc, mode, highest, &sink);
}

int WriteGradeFileTo(QRVGradeFile& doc, PlanMode mode, int highest,
                     std::string* out) {
  StringSink sink(out, nullptr);
  return WriteGradeFile(doc, mode, highest, &sink);
}

}  // namespace tolvan
