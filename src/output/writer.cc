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

// What does not fit, for the run's failure (ValueNotFitting): found only
// once a *Fits check failed, field by field in column order, so that the
// check itself stays as it is.
ValueNotFitting Misfit(const char* field, std::int64_t value, int width,
                       std::uint64_t line, int point = -1, int size = 0) {
  return ValueNotFitting{field, value, width, static_cast<std::int64_t>(line),
                         point, size};
}

// The length of a text for a misfit: every character up to its NUL.
std::int64_t TextLength(const char* text) {
  return text == nullptr ? 0 : static_cast<std::int64_t>(std::strlen(text));
}

ValueNotFitting HeaderMisfit(const QRVGradeFile& doc) {
  using namespace header_record;
  const char* texts[] = {doc.header_text1, doc.header_text2, doc.header_text3};
  const RecordField text_fields[] = {kText1, kText2, kText3};
  const char* text_names[] = {"header text 1", "header text 2",
                              "header text 3"};
  for (int k = 0; k < 3; ++k) {
    if (!TextFits(texts[k], text_fields[k])) {
      return Misfit(text_names[k], TextLength(texts[k]), text_fields[k].width,
                    1);
    }
  }
  const int numbers[] = {doc.header_number1, doc.header_number2,
                         doc.header_number3};
  const RecordField number_fields[] = {kNumber1, kNumber2, kNumber3};
  const char* number_names[] = {"header number 1", "header number 2",
                                "header number 3"};
  for (int k = 0; k < 3; ++k) {
    if (!FitsColumns(numbers[k], number_fields[k])) {
      return Misfit(number_names[k], numbers[k], number_fields[k].width, 1);
    }
  }
  return {};
}

// The field of a point record (at `line` of the output) that does not fit.
ValueNotFitting PointMisfit(int number, int rule, const char* attribute,
                            std::int64_t x, std::int64_t y, char line_type,
                            int aux, std::uint64_t line) {
  using namespace point_record;
  if (!FitsColumns(number, kNumber)) {
    return Misfit("point number", number, kNumber.width, line, number);
  }
  if (!FitsColumns(rule, kRule)) {
    return Misfit("rule number", rule, kRule.width, line, number);
  }
  if (!TextFits(attribute, kAttribute)) {
    return Misfit("attribute code", TextLength(attribute), kAttribute.width,
                  line, number);
  }
  if (!CoordinateFits(x)) return Misfit("x", x, kX.width, line, number);
  if (!CoordinateFits(y)) return Misfit("y", y, kY.width, line, number);
  if (!LineTypeFits(line_type)) {
    return Misfit("line type", 1, kLineType.width, line, number);
  }
  return Misfit("auxiliary number", aux, kAux.width, line, number);
}

ValueNotFitting SizeTableMisfit(const QRVGradeFile& doc, std::uint64_t line) {
  using namespace size_table_record;
  if (!TextFits(doc.digitizer, kDigitizer)) {
    return Misfit("digitizer name", TextLength(doc.digitizer), kDigitizer.width,
                  line);
  }
  if (!TextFits(doc.size_label, kLabel)) {
    return Misfit("size-table label", TextLength(doc.size_label), kLabel.width,
                  line);
  }
  if (!FitsColumns(doc.size_step, kStep)) {
    return Misfit("size step", doc.size_step, kStep.width, line);
  }
  return Misfit("size count", doc.size_count, kCount.width, line);
}

// The first name of sizes `first` + 1 on that does not fit.
ValueNotFitting SizeNameMisfit(const QRVGradeFile& doc, int first, int names,
                               std::uint64_t line) {
  for (int k = first; k < first + names; ++k) {
    if (!TextFits(doc.size_names[k], size_name_record::Name(0))) {
      return Misfit("size name", TextLength(doc.size_names[k]),
                    size_name_record::kNameWidth, line, -1, k + 1);
    }
  }
  return Misfit("size name", 0, size_name_record::kNameWidth, line, -1,
                first + 1);
}

// Checks, before any byte is written, that every value of the converted
// file fits its columns: the header, every point record with the point
// numbers the plan gives out (which it stores in the points), the size
// table, and every growth record, the interpolated positions of the
// promoted points included. Returns false at the first value that does not
// fit, with what it is in `misfit`. Growth entries missing from a graded
// point's table throw std::out_of_range, as the plan's positions do.
bool Check(QRVGradeFile& doc, const OutputPlan& plan, Prepared* prepared,
           ValueNotFitting* misfit) {
  // The size-2 name that the one-size extension made was cut to six
  // characters; it was longer (by how much is no longer known).
  if (doc.size_name_overflow) {
    *misfit = Misfit("size name", 0, size_name_record::kNameWidth, 0, -1, 2);
    return false;
  }
  // The size table only holds names for kMaxSizes sizes.
  if (doc.size_count > kMaxSizes) return false;
  if (!HeaderRecordFits(doc.header_text1, doc.header_text2, doc.header_text3,
                        doc.header_number1, doc.header_number2,
                        doc.header_number3)) {
    *misfit = HeaderMisfit(doc);
    return false;
  }
  std::uint64_t records = 1;  // The header.
  std::uint64_t bytes = header_record::kWidth;

  // Section 2, giving out point numbers.
  if (plan.RuleCount() > kMaxNumber) {
    // Given out one after another: the first that does not fit.
    *misfit =
        Misfit("rule number", kMaxNumber + 1, point_record::kRule.width, 0);
    return false;
  }
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    if (line.Empty()) continue;  // A closing record needs a first point.
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      QRVPoint& point = *line.points[i];
      if (plan.GivesNewNumber(l, i)) {
        if (plan.Number(l, i) > kMaxNumber) {
          *misfit = Misfit("point number", plan.Number(l, i),
                           point_record::kNumber.width, records + i + 1);
          return false;
        }
        point.number = plan.Number(l, i);
      }
      if (!PointRecordFits(point.number, plan.Rule(l, i), point.attribute,
                           point.x, point.y, line.line_type, point.aux)) {
        *misfit =
            PointMisfit(point.number, plan.Rule(l, i), point.attribute, point.x,
                        point.y, line.line_type, point.aux, records + i + 1);
        return false;
      }
    }
    const std::size_t closing = line.closure == kClosureClosed ? 1 : 0;
    if (closing != 0 && !PointRecordFits(-1, -1, "", line.First().x,
                                         line.First().y, line.line_type, -1)) {
      *misfit =
          PointMisfit(-1, -1, "", line.First().x, line.First().y,
                      line.line_type, -1, records + line.points.size() + 1);
      return false;
    }
    records += line.points.size() + closing;
    bytes += (line.points.size() + closing) * point_record::kWidth;
  }

  // Section 3: the terminator, the size-table header and the size names.
  if (!SizeTableHeaderFits(doc.digitizer, doc.size_label, doc.size_step,
                           doc.size_count)) {
    *misfit = SizeTableMisfit(doc, records + 2);  // After the terminator.
    return false;
  }
  records += 2;
  bytes += kSectionTerminatorZeros + size_table_record::kWidth;
  for (int first = 0; first < doc.size_count;
       first += size_name_record::kNamesPerRecord) {
    const int names = size_name_record::NamesInRecord(doc.size_count, first);
    if (!SizeNamesFit(names, doc.size_names + first)) {
      *misfit = SizeNameMisfit(doc, first, names, records + 1);
      return false;
    }
    ++records;
    bytes +=
        static_cast<std::uint64_t>(size_name_record::Name(names - 1).end());
  }

  // Section 4: the points with growth records, and then every position,
  // size by size as the file lists them.
  const int sizes = std::max(doc.size_count, 0);
  for (int size = 1; size <= sizes; ++size) {
    if (!GrowthSizeNameFits(doc.size_names[size - 1])) {
      *misfit = SizeNameMisfit(doc, size - 1, 1, 0);
      return false;
    }
  }
  std::vector<Written>& written = prepared->written;
  written.reserve(static_cast<std::size_t>(plan.RuleCount()));
  // The graded points' tables: the loader's are columns of the document's
  // arena.
  const GrowthStorage* arena = doc.growth_arena.get();
  const auto in_arena = [arena](const QRVPoint& point) {
    return arena != nullptr &&
           static_cast<const QRVGPoint&>(point).growth.storage() == arena;
  };
  // The check's own rows: one column per promoted point, and per graded
  // point outside the arena.
  std::size_t columns = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const OutputRole role = plan.Role(l, i);
      if (role == OutputRole::kPromoted ||
          (role == OutputRole::kGraded && !in_arena(*line.points[i]))) {
        ++columns;
      }
    }
  }
  std::vector<QRVGrowth>& own = prepared->own_rows;
  own.resize(columns * static_cast<std::size_t>(sizes));
  if (arena != nullptr && sizes > 0) {
    const auto stride = static_cast<std::size_t>(arena->stride());
    prepared->rows[0] = Rows{arena->Column(0) + stride, stride};
  }
  prepared->rows[1] = Rows{own.data(), columns};
  std::vector<OutputPosition> positions(static_cast<std::size_t>(sizes));
  std::uint32_t column = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const OutputRole role = plan.Role(l, i);
      if (role == OutputRole::kUngraded) continue;
      const QRVPoint& point = *line.points[i];
      // Its record of size 1.
      const std::uint64_t first_growth = records + 1 + written.size();
      if (!GrowthNumbersFit(point.number, plan.Rule(l, i))) {
        *misfit = FitsColumns(point.number, growth_record::kNumber)
                      ? Misfit("rule number", plan.Rule(l, i),
                               growth_record::kRule.width, first_growth,
                               point.number, 1)
                      : Misfit("point number", point.number,
                               growth_record::kNumber.width, first_growth,
                               point.number, 1);
        return false;
      }
      Written entry{0, 1, point.x, point.y, {}};
      FormatGrowthNumbers(entry.numbers, point.number, plan.Rule(l, i));
      // Size s of this point's column of the check's own rows.
      const auto own_entry = [&own, columns, column](int size) -> QRVGrowth& {
        return own[static_cast<std::size_t>(size - 1) * columns + column];
      };
      if (role == OutputRole::kPromoted) {
        // Kept as growth from the base position: a position that fits lies
        // an int away from it.
        if (!plan.Positions(l, i, sizes, positions.data(), 1)) {
          // An interpolated position outside 32 bits, or beyond its base
          // position by more than a growth offset holds.
          *misfit =
              Misfit("interpolated position", 0, 0, first_growth, point.number);
          return false;
        }
        for (int size = 1; size <= sizes; ++size) {
          const OutputPosition& position =
              positions[static_cast<std::size_t>(size - 1)];
          own_entry(size) =
              QRVGrowth{static_cast<int>(std::int64_t{position.x} - point.x),
                        static_cast<int>(std::int64_t{position.y} - point.y)};
        }
        entry.column = column++;
      } else {
        const GrowthTable& table = static_cast<const QRVGPoint&>(point).growth;
        // A loaded table holds every size; one that does not is refused as
        // the plan refuses it: Get throws std::out_of_range.
        if (sizes > 0 && table.Count() <= sizes) {
          (void)table.Get(table.Count());
        }
        if (in_arena(point)) {
          entry.rows = 0;
          entry.column = static_cast<std::uint32_t>(table.column());
        } else {
          for (int size = 1; size <= sizes; ++size) {
            own_entry(size) = table[size];
          }
          entry.column = column++;
        }
      }
      written.push_back(entry);
    }
  }
  // Every position of section 4, size by size as the rows lie.
  for (int size = 1; size <= sizes; ++size) {
    for (const Written& point : written) {
      const QRVGrowth& growth =
          prepared->rows[point.rows].At(size, point.column);
      if (!CoordinateFits(std::int64_t{point.x} + growth.dx) ||
          !CoordinateFits(std::int64_t{point.y} + growth.dy)) {
        const std::int64_t x = std::int64_t{point.x} + growth.dx;
        const std::int64_t y = std::int64_t{point.y} + growth.dy;
        const std::uint64_t line =
            records + 1 +
            static_cast<std::uint64_t>(size - 1) * written.size() +
            static_cast<std::uint64_t>(&point - written.data());
        *misfit = CoordinateFits(x)
                      ? Misfit("y", y, growth_record::kY.width, line, -1, size)
                      : Misfit("x", x, growth_record::kX.width, line, -1, size);
        return false;
      }
    }
  }
  const std::uint64_t growth_records =
      static_cast<std::uint64_t>(written.size()) *
      static_cast<std::uint64_t>(sizes);
  records += growth_records;
  bytes += growth_records * growth_record::kWidth;
  prepared->bytes = bytes + records * kLineEndLength;
  return true;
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

int WriteGradeFile(QRVGradeFile& doc, int highest, OutputSink* sink) {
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

  const OutputPlan plan(doc, PlanMode::kConverted, highest);
  Prepared prepared;
  if (ValueNotFitting misfit; !Check(doc, plan, &prepared, &misfit)) {
    return fail(FailureKind::kValueDoesNotFit, {}, misfit);
  }
  OutputBuffer out(sink, prepared.bytes);
  if (!Emit(doc, plan, prepared, &out) || !sink->Finish()) {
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
