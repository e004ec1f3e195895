// The small documents the writer's entry-point tests write: the worked line,
// the same line with a value that does not fit, and the text of either.
#ifndef TOLVAN_TESTS_OUTPUT_WORKED_LINE_H_
#define TOLVAN_TESTS_OUTPUT_WORKED_LINE_H_

#include <string>

#include <gtest/gtest.h>

#include "model/result.h"
#include "output/writer.h"
#include "support/doc_builder.h"

namespace tolvan::output_testing {

using testing_support::TestDoc;

// The worked line: three promoted or graded points and an ungraded one.
inline void AddWorkedLine(TestDoc& t) {
  QRVPointList& line = t.AddLine('X', kClosureOpen);
  t.AddUngraded(line, -1, "", 0, 0);
  t.AddGraded(line, 12, 4, "", 100, 0, {{10, 5}});
  t.AddUngraded(line, 7, "", 150, 0);
  t.AddUngraded(line, -1, "", 200, 0);
}

// The worked line and a last graded point whose growth record cannot be
// written: everything before it would fit.
inline void AddLineThatDoesNotFit(TestDoc& t) {
  AddWorkedLine(t);
  t.AddGraded(*t.doc.lines[0], 20, 1, "", -999999999, 0, {{-1, 0}});
}

// What the writer makes of a document built by `build`, numbers given out
// from 13.
inline std::string TextOf(void (*build)(TestDoc&)) {
  TestDoc t;
  build(t);
  std::string text;
  EXPECT_EQ(WriteGradeFileTo(t.doc, PlanMode::kConverted, 12, &text),
            kConverted);
  return text;
}

}  // namespace tolvan::output_testing

#endif  // TOLVAN_TESTS_OUTPUT_WORKED_LINE_H_
