// One batch file: converted, copied or skipped, refused when its output is
// an input, a folder that cannot be made, and a part of SRC that cannot be
// read; each alone and through DEST's open folders (its output staged and
// committed as a group of one).
#include "batch/job.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/folders.h"
#include "files/output_guard.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::string E2e(const std::string& name) { return FixturePath("e2e/" + name); }

// The parameter: through DEST's open folders.
class JobTest : public ::testing::TestWithParam<bool> {
 protected:
  JobTest() {
    fs::create_directories(source_);
    fs::create_directories(destination_);
  }

  // A job for fixture `name` placed at `relative` under SRC.
  Job JobFor(const std::string& name, const std::string& relative) {
    const fs::path from = source_ / relative;
    fs::create_directories(from.parent_path());
    fs::copy_file(E2e(name), from);
    guard_.AddInput(from.string());
    return Job{relative, from, destination_ / relative, "", false};
  }

  JobOutcome Run(const Job& job, bool changed_only = false) {
    if (!GetParam()) return RunJob(job, JobOptions{changed_only, &guard_});
    DestinationFolders folders(destination_, false, &guard_, 4);
    return RunJob(job, JobOptions{changed_only, &guard_, &folders});
  }

  TempDir dir_;
  const fs::path source_ = fs::canonical(dir_.path()) / "src";
  const fs::path destination_ = fs::canonical(dir_.path()) / "out";
  OutputGuard guard_;
};

TEST_P(JobTest, ConvertsIntoANewFolder) {
  const JobOutcome outcome = Run(JobFor("road.grd", "a/b/road.grd"));
  EXPECT_EQ(outcome.row, kRowConverted);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_STREQ(outcome.word(), "converted");
  EXPECT_FALSE(outcome.failed());
  EXPECT_EQ(ReadFileBytes((destination_ / "a/b/road.grd").string()),
            ReadFileBytes(E2e("road.out.grd")));
}

TEST_P(JobTest, CopiesOrSkipsAFileThatNeedsNoConversion) {
  const Job job = JobFor("clean.grd", "clean.grd");
  const JobOutcome skipped = Run(job, /*changed_only=*/true);
  EXPECT_EQ(skipped.row, kRowSkipped);
  EXPECT_EQ(skipped.report, "CONVERSION NOT NEEDED.\n");
  EXPECT_FALSE(fs::exists(job.destination));

  const JobOutcome copied = Run(job);
  EXPECT_EQ(copied.row, kRowCopied);
  EXPECT_EQ(copied.result, 2);
  EXPECT_EQ(ReadFileBytes(job.destination.string()),
            ReadFileBytes(E2e("clean.grd")));
}

TEST_P(JobTest, AFailedRunIsDescribedWithItsMessages) {
  const JobOutcome outcome = Run(JobFor("long_point_record.grd", "long.grd"));
  EXPECT_EQ(outcome.row, kRowUnreadable);
  EXPECT_TRUE(outcome.failed());
  EXPECT_STREQ(outcome.word(), "failed");
  EXPECT_EQ(outcome.detail,
            "cannot be read: section 2 (point records), line 2 (line 3 of the "
            "file): it is 86 characters long; a line holds at most 80");
  EXPECT_EQ(outcome.report, "UNABLE TO READ SECTION 2 - LINE 2.\n");
  EXPECT_FALSE(fs::exists(destination_ / "long.grd"));
}

TEST_P(JobTest, RefusesAnOutputThatIsAnInput) {
  const Job input = JobFor("road.grd", "road.grd");
  // Spelled otherwise, and through hard links: the same file (the one in
  // DEST is found by its name in the open folder).
  fs::create_hard_link(input.source, dir_.path() / "hard.grd");
  fs::create_hard_link(input.source, destination_ / "road.grd");
  // Through the open folders a destination is DEST / relative.
  const std::vector<fs::path> destinations =
      GetParam() ? std::vector<fs::path>{destination_ / "road.grd"}
                 : std::vector<fs::path>{
                       input.source, source_ / "." / "road.grd",
                       dir_.path() / "hard.grd", destination_ / "road.grd"};
  for (const fs::path& destination : destinations) {
    SCOPED_TRACE(destination.string());
    const Job over{"road.grd", input.source, destination, "", false};
    const JobOutcome outcome = Run(over);
    EXPECT_EQ(outcome.row, kRowOverwrite);
    EXPECT_TRUE(outcome.failed());
    // No result of the library: the run never happened.
    EXPECT_EQ(outcome.result, kNoResult);
    EXPECT_EQ(ReadFileBytes(input.source.string()),
              ReadFileBytes(E2e("road.grd")));
  }
}

TEST_P(JobTest, APartOfSrcThatCannotBeReadFailsWithItsReason) {
  const Job folder{
      "a/locked", source_ / "a/locked", {}, "Permission denied", true};
  const JobOutcome outcome = Run(folder);
  EXPECT_EQ(outcome.row, kRowNotListed);
  EXPECT_TRUE(outcome.failed());
  EXPECT_EQ(outcome.result, kNoResult);
  EXPECT_EQ(outcome.detail, "cannot read the folder: Permission denied");
  EXPECT_TRUE(fs::is_empty(destination_));
}

TEST_P(JobTest, AFolderThatCannotBeMadeFailsTheFile) {
  Job job = JobFor("road.grd", "blocker/road.grd");
  testing_support::WriteFileBytes((destination_ / "blocker").string(), "");
  const JobOutcome outcome = Run(job);
  EXPECT_EQ(outcome.row, kRowNotWritten);
  EXPECT_EQ(outcome.result, kNoResult);
  EXPECT_NE(outcome.detail.find("cannot create the folder"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AloneAndStaged, JobTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Staged" : "Alone";
                         });

}  // namespace
}  // namespace tolvan::cli
