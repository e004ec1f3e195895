#include "load/loader.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "format/layout.h"
#include "format/record_file.h"
#include "format/records.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/result.h"
#include "model/run_state.h"

namespace tolvan {
namespace {

class Loader {
 public:
  explicit Loader(QRVGradeFile* doc) : doc_(*doc) {}

  int Run() {
    if (OpenRecordFile(&file_, doc_.input_path.c_str(), "rt") != 1) {
      return NotOpened();
    }
    file_.inter_flag = doc_.run != nullptr ? &doc_.run->inter_flag : nullptr;

    if (ReadHeaderRecord(&file_, doc_.header_text1, doc_.header_text2,
                         doc_.header_text3, &doc_.mirrored,
                         &doc_.header_number1, &doc_.header_number2,
                         &doc_.header_number3) != 1) {
      // Some systems open a folder as a file and fail its first read: that
      // input cannot be opened either.
      if (file_.read_error) return NotOpened();
      // A header record that cannot be read ends the load without a message.
      return Unreadable(1, 1);
    }
    int result = ReadLines();
    FitToSize();
    if (result == kConverted) result = ReadSizeTable();
    if (result == kConverted) result = ReadGrowth();
    if (result != kConverted) return result;  // file_ closes itself.

    // Everything needed has been read; a failed close of an input cannot
    // lose data, so it does not fail the load.
    NoteWhatWasRead();
    (void)CloseRecordFile(&file_);
    return kConverted;
  }

 private:
  // Each records its failure in the run state (with its report line) and
  // returns the load's result for it.
  int NotOpened() {
    const int os_error = errno;  // Of the failed open or first read.
    if (doc_.run != nullptr) {
      doc_.run->InputNotOpened(doc_.input_path, os_error);
    }
    return kInputNotOpened;
  }
  int Unreadable(int section, std::int64_t line) {
    if (doc_.run != nullptr) doc_.run->RecordUnreadable(section, line);
    return kRecordUnreadable;
  }
  int OutOfSequence(std::int64_t line) {
    if (doc_.run != nullptr) doc_.run->GrowthOutOfSequence(line);
    return kSequenceOrInter;
  }

  // Section 2: point records, line after line, until the terminator or an
  // INTER-marked line. Any other record that cannot be read ends the load:
  // reading on would take a misaligned line as the size table.
  int ReadLines() {
    QRVPointList* current = nullptr;
    for (std::int64_t line_number = 1;; ++line_number) {
      int number = 0;
      int rule = 0;
      char attribute[kAttributeLength + 1] = {};
      int x = 0;
      int y = 0;
      int inter = 0;
      char line_type = ' ';
      int aux = 0;
      int closure = 0;
      if (ReadPointRecord(&file_, &number, &rule, attribute, &x, &y, &inter,
                          &line_type, &aux, &closure) != 1) {
        // An INTER-marked line ends the section whatever else is wrong with
        // it; the run's INTER flag already records it. The record layer
        // refuses such a line like any other, so the line buffer tells them
        // apart.
        if (HasInterMark(file_.line)) return kConverted;
        // A terminator cut off by the end of the file or running over 80
        // characters cannot be read, like any other such line.
        if (IsSectionTerminator(&file_) == 1 && file_.line_ended) {
          return kConverted;
        }
        return Unreadable(2, line_number);
      }

      if (current == nullptr) {
        // A closing record that starts a line would make a closed line
        // without points, which nothing after the loader can use: it makes
        // no line at all.
        if (closure == kClosureClosed) continue;
        auto line = std::make_unique<QRVPointList>(line_type, closure);
        current = line.get();
        doc_.lines.push_back(std::move(line));
      }
      // A closing record describes no point; the writer makes it anew from
      // the line's first point.
      if (closure != kClosureClosed) {
        if (rule == -1) {
          current->Append(
              std::make_unique<QRVIPoint>(number, attribute, x, y, aux));
        } else {
          auto point =
              std::make_unique<QRVGPoint>(number, attribute, x, y, aux, rule);
          QRVGPoint* graded = point.get();
          current->Append(std::move(point));
          doc_.graded.push_back(graded);
        }
      }
      if (closure != kClosureNo) {
        current->closure = closure;
        current = nullptr;
      }
    }
  }

  // The lists grew by doubling; they keep their length from here on, so
  // they give back their spare room, but for one more point on a closed
  // line: the copy of its first point that may close it explicitly.
  void FitToSize() {
    for (const auto& line : doc_.lines) {
      FitTo(line->points,
            line->points.size() + (line->closure == kClosureClosed ? 1 : 0));
    }
    FitTo(doc_.lines, doc_.lines.size());
    FitTo(doc_.graded, doc_.graded.size());
  }

  template <typename T>
  static void FitTo(std::vector<T>& list, std::size_t room) {
    if (list.capacity() == room) return;
    std::vector<T> fitted;
    fitted.reserve(room);
    for (T& item : list) fitted.push_back(std::move(item));
    list.swap(fitted);
  }

  // Section 3: the size-table header record, then the size names in records
  // of ten.
  int ReadSizeTable() {
    if (ReadSizeTableHeader(&file_, &doc_.alphanumeric, doc_.digitizer,
                            doc_.size_label, &doc_.size_step,
                            &doc_.size_count) != 1 ||
        doc_.size_count > kMaxSizes) {
      // The document has room for 100 names; more sizes than that are
      // refused rather than written back with names missing.
      return Unreadable(3, 1);
    }
    const int count = doc_.size_count;
    for (int first = 0, record = 1; first < count;
         first += size_name_record::kNamesPerRecord, ++record) {
      const int names = size_name_record::NamesInRecord(count, first);
      // Each record fills the slots of its own sizes, so a record that
      // cannot be read ends the load instead of shifting later names.
      if (ReadSizeNames(&file_, names, &doc_.size_names[first]) != 1) {
        return Unreadable(3, 1 + record);
      }
    }
    return kConverted;
  }

  // Section 4: for every size, one growth record per graded point in load
  // order, each giving the point's absolute position in that size. Only the
  // rule number proves that records and points are paired rightly.
  //
  // The entries go to one block that the document keeps, size by size in
  // the file's own order (entry `size` of graded point p at
  // size * points + p), with a spare row for the size that the one-size
  // extension adds; at the end each table takes its column, with the
  // entries read for it.
  int ReadGrowth() {
    const int count = doc_.size_count;
    const std::size_t points = doc_.graded.size();
    if (count < 1 || points == 0) return kConverted;
    const int rows = count + 1 + (OneSizeExtensionDue() ? 1 : 0);
    // Columns are indexed by int; a piece with more graded points than that
    // could not be held anyway.
    if (points > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      throw std::bad_alloc();
    }
    doc_.growth_arena =
        std::make_unique<GrowthStorage>(rows, static_cast<int>(points), true);
    QRVGrowth* const arena = doc_.growth_arena->Column(0);

    // Sizes [1, done] are read for every point, and size done + 1 for the
    // first `partial` points.
    int done = 0;
    std::size_t partial = 0;
    int result = kConverted;
    std::int64_t record = 0;
    for (int size = 1; size <= count && result == kConverted; ++size) {
      QRVGrowth* const row = arena + static_cast<std::size_t>(size) * points;
      for (std::size_t p = 0; p < points; ++p) {
        const QRVGPoint& point = *doc_.graded[p];
        ++record;
        // The point number and the size name are not wanted, so they are
        // not converted.
        int rule = 0;
        int x = 0;
        int y = 0;
        if (ReadGrowthRecord(&file_, nullptr, &rule, nullptr, &x, &y) != 1) {
          result = Unreadable(4, record);
        } else if (rule != point.rule) {
          result = OutOfSequence(record);
        } else {
          const std::int64_t dx = std::int64_t{x} - point.x;
          const std::int64_t dy = std::int64_t{y} - point.y;
          if (!FitsInt32(dx) || !FitsInt32(dy)) {
            result = Unreadable(4, record);
          } else {
            row[p] = QRVGrowth{static_cast<int>(dx), static_cast<int>(dy)};
            continue;
          }
        }
        partial = p;
        break;
      }
      if (result == kConverted) done = size;
    }
    for (std::size_t p = 0; p < points; ++p) {
      const int last = p < partial ? done + 1 : done;
      doc_.graded[p]->growth.Adopt(doc_.growth_arena.get(), static_cast<int>(p),
                                   last > 0 ? last + 1 : 0);
    }
    return result;
  }

  // The lines and bytes read, for the document (QRVGradeFile::lines_read).
  void NoteWhatWasRead() {
    doc_.lines_read = file_.line_count;
    const long position = std::ftell(file_.stream);
    if (position >= 0) {
      doc_.bytes_read =
          static_cast<std::int64_t>(position) -
          static_cast<std::int64_t>(file_.read_end - file_.read_pos);
    }
  }

  // Whether the normalisation will add a size to every table (see
  // ExtendOneSize): a numeric table of one size.
  bool OneSizeExtensionDue() const {
    return doc_.alphanumeric == 0 && doc_.size_count == 1;
  }

  QRVGradeFile& doc_;
  QRVRecordFile file_;  // Closes the input on every early return.
};

}  // namespace

int LoadGradeFile(QRVGradeFile* doc) {
  Loader loader(doc);
  return loader.Run();
}

}  // namespace tolvan
