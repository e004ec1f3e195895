// The state of one run: its report, the INTER flag and the output path
// (src/model/run_state.h).
#include "model/run_state.h"

#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvan {
namespace {

using testing_support::ReadTextFile;
using testing_support::TempDir;

TEST(RunStateTest, ReportGoesToTheCopyOnlyWhileOneIsSet) {
  RunState run;
  EXPECT_FALSE(run.ReportIsOpen());
  run.Report("DROPPED.\n");
  std::string copy;
  run.CopyReportTo(&copy);
  EXPECT_TRUE(run.ReportIsOpen());
  run.Report("KEPT.\n");
  EXPECT_EQ(copy, "KEPT.\n");
}

TEST(RunStateTest, ResetClearsTheInterFlagAndKeepsTheWholePath) {
  RunState run;
  run.inter_flag = 1;
  const std::string long_path(1000, 'p');
  run.Reset(long_path);
  EXPECT_EQ(run.inter_flag, 0);
  EXPECT_EQ(run.output_path(), long_path);
}

TEST(RunStateTest, ReportFileIsTruncatedAndGetsEveryLineAsTheCopyDoes) {
  const TempDir dir;
  const std::string path = dir.Write("QRVGRADE.REP", "AN OLD REPORT\n");
  RunState run;
  std::string copy;
  run.CopyReportTo(&copy);
  ASSERT_TRUE(run.OpenReport(path.c_str()));
  run.Report("FIRST.\n");
  run.Report("SECOND.\n");
  run.CloseReport();
  EXPECT_EQ(ReadTextFile(path), "FIRST.\nSECOND.\n");
  EXPECT_EQ(copy, "FIRST.\nSECOND.\n");
}

TEST(RunStateTest, AReportThatCannotBeCreatedLeavesTheRunWithoutOne) {
  const TempDir dir;
  RunState run;
  EXPECT_FALSE(run.OpenReport(dir.Path("no/such/QRVGRADE.REP").c_str()));
  EXPECT_FALSE(run.ReportIsOpen());
  run.Report("NOWHERE.\n");  // Goes nowhere, and does no harm.
}

TEST(RunStateTest, ResetClosesTheReport) {
  const TempDir dir;
  const std::string path = dir.Path("QRVGRADE.REP");
  RunState run;
  ASSERT_TRUE(run.OpenReport(path.c_str()));
  run.Report("BEFORE.\n");
  run.Reset("out.grd");
  EXPECT_FALSE(run.ReportIsOpen());
  run.Report("AFTER.\n");
  EXPECT_EQ(ReadTextFile(path), "BEFORE.\n");
}

}  // namespace
}  // namespace tolvan
