// tolvan batch with eight jobs, as CI also runs it in the ThreadSanitizer
// build (the tests named threads.*): every file converted as it is alone,
// the same log as with one job, nothing left behind, and no report of the
// sanitizer.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tool_process.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::RunTool;
using cli_testing::TemporariesUnder;
using cli_testing::ToolOptions;
using cli_testing::ToolResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

TEST(BatchThreadTest, EightJobsConvertEachFileAsItIsAlone) {
  TempDir dir;
  // Fixture, and what batch makes of it (null: no output).
  const std::vector<std::pair<const char*, const char*>> kinds = {
      {"road.grd", "road.out.grd"},
      {"worked.grd", "worked.out.grd"},
      {"worked_average.grd", "worked_average.out.grd"},
      {"worked_g.grd", "worked_g.out.grd"},
      {"clean.grd", "clean.grd"},  // Copied.
      {"long_point_record.grd", nullptr},
      {"inter_marked_write.grd", nullptr},
  };
  std::map<std::string, std::string> want;
  for (int i = 0; i < 56; ++i) {
    const auto& [fixture, output] =
        kinds[static_cast<std::size_t>(i) % kinds.size()];
    const std::string relative =
        "f" + std::to_string(i % 4) + "/" + std::to_string(i) + ".grd";
    fs::create_directories((dir.path() / "src" / relative).parent_path());
    fs::copy_file(FixturePath(std::string("e2e/") + fixture),
                  dir.path() / "src" / relative);
    if (output != nullptr) {
      want[relative] = ReadFileBytes(FixturePath(std::string("e2e/") + output));
    }
  }
  ToolOptions options;
  options.cwd = dir.path().string();
  std::string logs[2];
  for (int pass = 0; pass < 2; ++pass) {
    const char* jobs = pass == 0 ? "1" : "8";
    SCOPED_TRACE(jobs);
    const std::string dest = std::string("out") + jobs;
    const ToolResult run = RunTool(
        {"batch", "-j", jobs, "--log", "log.csv", "src", dest}, options);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("ThreadSanitizer")));
    std::map<std::string, std::string> got;
    for (const auto& entry :
         fs::recursive_directory_iterator(dir.path() / dest)) {
      if (entry.path().extension() == ".grd") {
        got[entry.path()
                .lexically_relative(dir.path() / dest)
                .generic_string()] = ReadFileBytes(entry.path().string());
      }
    }
    EXPECT_EQ(got, want);
    EXPECT_TRUE(TemporariesUnder(dir.path().string()).empty());
    logs[pass] = ReadFileBytes(dir.Path("log.csv"));
    for (std::size_t at;
         (at = logs[pass].find(dest + "/")) != std::string::npos;) {
      logs[pass].replace(at, dest.size(), "out");
    }
  }
  EXPECT_EQ(logs[0], logs[1]);
}

}  // namespace
}  // namespace tolvan::cli
