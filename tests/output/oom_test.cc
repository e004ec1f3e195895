// Running out of memory while the output is written: whichever allocation
// fails, the exception leaves the output path as it was and no temporary
// file behind. A binary of its own, since it replaces operator new.
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/result.h"
#include "output/writer.h"
#include "support/doc_builder.h"
#include "support/failing_allocator.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::FailAllocationAfter;
using testing_support::kOldOutput;
using testing_support::LeftUntouched;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TestDoc;

TEST(OutOfMemoryTest, EveryFailedAllocationLeavesTheOutputAsItWas) {
  const TempDir dir;
  const std::string out = dir.Write("out.grd", kOldOutput);
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(n));
    TestDoc t{{"S", "M"}, out};
    QRVPointList& line = t.AddLine('X', kClosureClosed);
    t.AddGraded(line, -1, 1, "N", 0, 0, {{1, 1}, {2, 2}});
    t.AddUngraded(line, -1, "", 100, 0);
    t.AddUngraded(line, -1, "A", 100, 100);
    t.AddGraded(line, -1, 1, "", 0, 100, {{3, 3}, {4, 4}});
    int result = -1;
    FailAllocationAfter(n);
    try {
      result = WriteGradeFile(t.doc, PlanMode::kConverted, 0, out);
    } catch (const std::bad_alloc&) {
    }
    FailAllocationAfter(-1);
    if (result != -1) {
      EXPECT_EQ(result, kConverted);
      EXPECT_GT(n, 0);
      break;
    }
    ASSERT_TRUE(LeftUntouched(dir.path(), {"out.grd"}, out));
  }
  EXPECT_NE(ReadFileBytes(out), kOldOutput);
}

}  // namespace
}  // namespace tolvan
