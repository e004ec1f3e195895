// Out of memory: this binary replaces the global operator new so that the
// k-th allocation of a run fails, for k = 0, 1, 2, ... until a whole
// conversion gets through. Every run cut short by a failed allocation must
// return 0 from the exported entry point, free everything it allocated, leave
// the old output byte for byte as it was and leave no temporary file behind.
// Under the asan preset LeakSanitizer checks the frees as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/record_file.h"
#include "model/result.h"
#include "support/failing_allocator.h"
#include "support/test_support.h"
#include "tolvan/tolvan.h"

namespace tolvan::testing_support {
namespace {

namespace fs = std::filesystem;

struct OomCase {
  const char* name;
  const char* input;     // In tests/fixtures/e2e.
  const char* expected;  // Its converted output.
  int write_report;
};

void PrintTo(const OomCase& c, std::ostream* os) { *os << c.name; }

class OutOfMemoryTest : public ::testing::TestWithParam<OomCase> {};

TEST_P(OutOfMemoryTest, EveryFailedAllocationGivesZeroAndChangesNothing) {
  const OomCase& c = GetParam();
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  const std::string in = dir.Write(
      "in.grd", ReadFileBytes(FixturePath(std::string("e2e/") + c.input)));
  const std::string want = WithPlatformLineEnds(
      ReadFileBytes(FixturePath(std::string("e2e/") + c.expected)));
  const std::string out = dir.Path("out.grd");
  const std::string report = dir.Path("QRVGRADE.REP");

  // One run without failures first, so that what the library keeps between
  // runs (the output path of the module-wide run state) exists already.
  WriteFileBytes(out, kOldOutput);
  ASSERT_EQ(QRVGradeMain(in.c_str(), out.c_str(), c.write_report), kConverted);

  std::int64_t failed_runs = 0;
  for (std::int64_t k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    WriteFileBytes(out, kOldOutput);
    std::error_code ec;
    fs::remove(report, ec);
    const std::int64_t live_before = LiveAllocations();
    FailAllocationAfter(k);
    const int result = QRVGradeMain(in.c_str(), out.c_str(), c.write_report);
    const bool injected = !AllocationFailurePending();
    FailAllocationAfter(-1);
    const std::int64_t live_after = LiveAllocations();

    if (!injected) {
      // The run needed fewer than k + 1 allocations: it went through.
      ASSERT_EQ(result, kConverted);
      EXPECT_EQ(ReadFileBytes(out), want);
      EXPECT_EQ(live_after, live_before);
      break;
    }
    ++failed_runs;
    ASSERT_EQ(result, kRunFailedInLibrary);
    EXPECT_EQ(live_after, live_before) << "allocations not freed";
    EXPECT_TRUE(
        LeftUntouched(dir.path(), {"in.grd", "out.grd", "QRVGRADE.REP"}, out));
    if (::testing::Test::HasFailure()) break;  // One report is enough.
  }
  EXPECT_GT(failed_runs, 0);
  std::printf("%s: %lld runs cut short by a failed allocation\n", c.name,
              static_cast<long long>(failed_runs));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, OutOfMemoryTest, ::testing::Values(
    OomCase{"Road", "road.grd", "road.out.grd", 0},
    OomCase{"RoadWithReport", "road.grd", "road.out.grd", 1},
    OomCase{"Worked", "worked.grd", "worked.out.grd", 0},
    OomCase{"WorkedWithReport", "worked.grd", "worked.out.grd", 1}),
    [](const ::testing::TestParamInfo<OomCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

}  // namespace
}  // namespace tolvan::testing_support
