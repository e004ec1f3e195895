// Documents for the tests: built directly on the model as a successful load
// leaves them (TestDoc), or loaded from grade file text (LoadedDoc); and the
// one notation of the tests for the lines of a document.
//
// A line in brief: "<type><closure>:<points>", lines separated by a blank.
// <type> is the line type, '_' for a blank one; <closure> is 0 (NO), 1
// (OPEN) or 2 (CLOSED); each point is a letter: 'G' a graded point, 'I' an
// ungraded one with a blank attribute code. "A1:GI _0:I" is an open line of
// type A with a graded and an ungraded point, then a line of blank type that
// no record ended. When a line is built from its brief, any other character
// is an ungraded point whose attribute code is that character ("X1:INGAI").
#ifndef TOLVAN_TESTS_SUPPORT_DOC_BUILDER_H_
#define TOLVAN_TESTS_SUPPORT_DOC_BUILDER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/run_state.h"
#include "support/test_support.h"

namespace tolvan::testing_support {

// `text` as a loaded attribute code holds it: ten characters, blank-padded.
std::string Code(const std::string& text);

// One point of a line to build: `kind` 'G' (graded) or 'I' (ungraded), as
// in a line's brief.
struct PointShape {
  char kind;
  std::string code;
  int x = 0;
  int y = 0;
};

// The lines of `doc` in brief (see above).
std::string Shape(const QRVGradeFile& doc);

// Points as a load makes them, on no line yet: attribute codes of ten
// characters; growth entry i of a graded point is growth[i - 1] and entry 0
// is (0, 0) (no entry at all when `growth` is empty).
std::unique_ptr<QRVGPoint> GradedPoint(int number, int rule,
                                       const std::string& code, int x, int y,
                                       const std::vector<QRVGrowth>& growth,
                                       int aux = -1);
std::unique_ptr<QRVIPoint> UngradedPoint(int number, const std::string& code,
                                         int x, int y, int aux = -1);

// A document as a successful load leaves it: header "PIECE", an
// alphanumeric size table with the given names (so that the one-size
// extension leaves it alone; a test that wants a numeric table sets the
// fields), attribute codes of ten characters, every graded point also in
// the graded-point index, and growth tables of entry 0 and one entry per
// size given. The run's output path is `output_path` and its report is
// kept in `report`.
class TestDoc {
 public:
  explicit TestDoc(const std::vector<std::string>& sizes = {"M"},
                   std::string output_path = "");
  TestDoc(const TestDoc&) = delete;
  TestDoc& operator=(const TestDoc&) = delete;

  // Appends an empty line.
  QRVPointList& AddLine(char type, int closure);
  // Appends a line of `points`, numbered 1, 2, 3, ... in order; graded
  // points have rule number 1 and an empty growth table.
  QRVPointList& AddLine(char type, int closure,
                        const std::vector<PointShape>& points);
  // Appends the line of `brief`: point i at (100 i, 0) with a blank number;
  // graded points have rule number 1 and grow by (10, 5) in every size.
  QRVPointList& AddLine(const std::string& brief);

  // Append GradedPoint(...) and UngradedPoint(...); a graded point also
  // goes into the graded-point index.
  QRVGPoint& AddGraded(QRVPointList& line, int number, int rule,
                       const std::string& code, int x, int y,
                       const std::vector<QRVGrowth>& growth = {}, int aux = -1);
  QRVIPoint& AddUngraded(QRVPointList& line, int number,
                         const std::string& code, int x, int y, int aux = -1);

  QRVPoint& Point(std::size_t line, std::size_t index) {
    return *doc.lines[line]->points[index];
  }

  std::string report;
  RunState run;
  QRVGradeFile doc{"in.grd", &run};
};

// Names a file for LoadedDoc to load.
struct AtPath {
  std::string path;
};

// Grade file text loaded the way a run loads it: written to a file of its
// own (or the file at an AtPath) and read by the loader, with a run state
// whose output path is `output_path` and whose report is kept in `report`.
struct LoadedDoc {
  explicit LoadedDoc(const std::string& text, std::string output_path = "");
  explicit LoadedDoc(const AtPath& file, std::string output_path = "");
  LoadedDoc(const LoadedDoc&) = delete;
  LoadedDoc& operator=(const LoadedDoc&) = delete;

  TempDir dir;  // Holds the text's file.
  std::string path;
  std::string report;
  RunState run;
  QRVGradeFile doc;
  int result = 0;  // What Load() returned.

 private:
  LoadedDoc(const std::string* text, const std::string& file,
            std::string output_path);
};

}  // namespace tolvan::testing_support

#endif  // TOLVAN_TESTS_SUPPORT_DOC_BUILDER_H_
