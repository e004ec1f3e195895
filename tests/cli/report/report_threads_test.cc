// The report's pictures read on eight threads, in process, as CI also runs
// it in the ThreadSanitizer build (threads.*): the same page as on one.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli/tool_process.h"
#include "report/log_report.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

TEST(ReportThreadTest, EightWorkersDrawThePageOfOne) {
  TempDir dir;
  const char* kinds[] = {"road.grd",           "worked.grd",
                         "worked_g.grd",       "worked_average.grd",
                         "clean.grd",          "long_point_record.grd",
                         "numbers_run_out.grd"};
  for (int i = 0; i < 42; ++i) {
    const fs::path to = dir.path() / "src" / ("f" + std::to_string(i) + ".grd");
    fs::create_directories(to.parent_path());
    fs::copy_file(FixturePath(std::string("e2e/") + kinds[i % 7]), to);
  }
  cli_testing::ToolOptions options;
  options.cwd = dir.path().string();
  ASSERT_EQ(cli_testing::RunTool(
                {"batch", "-q", "--log", "log.jsonl", "src", "out"}, options)
                .exit_code,
            1);
  const std::string log = ReadFileBytes(dir.Path("log.jsonl"));
  std::string pages[2];
  std::size_t pictures[2] = {};
  const unsigned workers[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    std::string why;
    PageFacts facts;
    ASSERT_TRUE(
        PageOfLog(log, "log.jsonl", workers[i], &pages[i], &facts, &why))
        << why;
    pictures[i] = facts.pictures;
  }
  EXPECT_EQ(pictures[0], 30u);  // The converted and the unwritable ones.
  EXPECT_EQ(pictures[1], pictures[0]);
  EXPECT_TRUE(pages[0] == pages[1]);
}

}  // namespace
}  // namespace tolvan::cli
