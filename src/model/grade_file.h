// The document of one run: one grade file's header, size table, lines and
// graded-point index.
#ifndef TOLVAN_MODEL_GRADE_FILE_H_
#define TOLVAN_MODEL_GRADE_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/layout.h"
#include "model/point_list.h"
#include "model/points.h"

namespace tolvan {

class RunState;

inline constexpr int kMaxSizes = 100;
inline constexpr int kSizeNameLength = size_name_record::kNameWidth;

class QRVGradeFile {
 public:
  // `run` carries the report, the INTER flag and the output path; not owned,
  // it must outlive the document.
  QRVGradeFile(const char* input_path_in, RunState* run_in);
  QRVGradeFile(const QRVGradeFile&) = delete;
  QRVGradeFile& operator=(const QRVGradeFile&) = delete;
  // Destroys the lines (each its points) from head to tail; the index is
  // released without touching its entries.
  ~QRVGradeFile();

  // A run reads the input into the document with LoadGradeFile
  // (load/loader.h) and converts it with ConvertGradeFile (plugin/run.h).

  std::string input_path;
  RunState* run;
  // How much of the input the loader read, set when it loaded the file
  // whole: the lines (every record it read is one line of the file) and
  // the bytes up to the end of the last of them; -1 when not known (a
  // failed load, or an input that cannot tell its position, such as a
  // pipe). The lines after them are never read.
  std::int64_t lines_read = -1;
  std::int64_t bytes_read = -1;

  char header_text1[21] = {};
  char header_text2[21] = {};
  char header_text3[21] = {};
  int mirrored = 0;
  int header_number1 = 0;
  int header_number2 = 0;
  int header_number3 = 0;

  int size_count = 0;
  // Slot k holds the name of size k + 1; slots never filled hold "".
  char size_names[kMaxSizes][kSizeNameLength + 1] = {};
  int alphanumeric = 0;
  char digitizer[21] = {};
  char size_label[7] = {};
  int size_step = 0;
  // Set when the one-size extension made a size-2 name longer than six
  // characters; the slot then holds its first six, and the writer refuses
  // the document.
  bool size_name_overflow = false;

  // The storage of the growth tables the loader filled: one block, size by
  // size (see GrowthStorage). Declared before the lines, so that it outlives
  // every point.
  std::unique_ptr<GrowthStorage> growth_arena;

  std::vector<std::unique_ptr<QRVPointList>> lines;
  // Every graded point the loader made, in load order. Not owned: each point
  // belongs to its line.
  std::vector<QRVGPoint*> graded;
};

// Copies the header, the size table and every line of `from`, with its
// points and their growth tables, into `to`, a document just constructed
// (its own input path and run stay). The graded-point index of `to` lists
// the copies of the points that `from`'s index lists, in its order. For the
// views that show a file as loaded after its run has normalised it, and for
// the benchmarks that convert one loaded document many times.
void CopyDocument(const QRVGradeFile& from, QRVGradeFile* to);

}  // namespace tolvan

#endif  // TOLVAN_MODEL_GRADE_FILE_H_
