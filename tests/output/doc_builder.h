// The old names of the output tests for the shared test support, kept until
// plan_test.cc uses support/doc_builder.h and support/files.h itself. Graded()
// and Ungraded() make points for QRVPointList::Append, which puts a graded
// point on its line but not into the graded-point index; TestDoc::AddGraded and
// TestDoc::AddUngraded replace them.
#ifndef TOLVAN_TESTS_OUTPUT_DOC_BUILDER_H_
#define TOLVAN_TESTS_OUTPUT_DOC_BUILDER_H_

#include <memory>
#include <string>
#include <vector>

#include "support/doc_builder.h"
#include "support/files.h"

namespace tolvan::output_testing {

using testing_support::Code;
using testing_support::FolderEntries;
using testing_support::kOldOutput;
using testing_support::TestDoc;

inline std::unique_ptr<QRVPoint> Ungraded(int number, const std::string& code,
                                          int x, int y, int aux = -1) {
  return testing_support::UngradedPoint(number, code, x, y, aux);
}

inline std::unique_ptr<QRVPoint> Graded(int number, int rule,
                                        const std::string& code, int x, int y,
                                        const std::vector<QRVGrowth>& growth,
                                        int aux = -1) {
  return testing_support::GradedPoint(number, rule, code, x, y, growth, aux);
}

}  // namespace tolvan::output_testing

#endif  // TOLVAN_TESTS_OUTPUT_DOC_BUILDER_H_
