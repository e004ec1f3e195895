// The group commit of batch from eight threads at once, as CI also runs it
// under ThreadSanitizer (threads.*): every staged output is placed, each job
// is done exactly once, and only once its file is whole at its name; a
// small limit makes the workers wait for room.
#include "batch/commit.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "batch/folders.h"
#include "files/output_guard.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::TempDir;

std::string BytesOf(std::size_t job) {
  return "output of job " + std::to_string(job) + "\n";
}

TEST(GroupCommitTest, EveryOutputIsPlacedAndDoneOnceFromManyThreads) {
  TempDir dir;
  constexpr std::size_t kJobs = 600;
  constexpr unsigned kThreads = 8;
  OutputGuard guard;
  DestinationFolders folders(dir.path(), true, &guard, 4);
  std::mutex mutex;
  std::vector<int> done(kJobs, 0);
  std::atomic<std::size_t> whole{0};
  const auto path_of = [&](std::size_t job) {
    return dir.path() / ("f" + std::to_string(job % 5)) /
           (std::to_string(job) + ".grd");
  };
  {
    GroupCommit commit(
        16, 4, &folders, [&](std::size_t job, const StagedFile& file) {
          if (file.placed() &&
              ReadBytes(path_of(job).string()).value_or("") == BytesOf(job)) {
            ++whole;
          }
          const std::lock_guard<std::mutex> lock(mutex);
          ++done[job];
        });
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < kThreads; ++t) {
      workers.emplace_back([&] {
        for (std::size_t job; (job = next++) < kJobs;) {
          std::string why;
          bool fresh = false;
          StagedOutput staged;
          staged.folder =
              folders.Get(path_of(job).parent_path().filename(), &why, &fresh);
          if (staged.folder == nullptr) continue;
          staged.file = std::make_unique<StagedFile>();
          const std::string name = path_of(job).filename().string();
          if (!staged.file->Open(*staged.folder, name,
                                 staged.folder->Look(name)) ||
              !staged.file->Write(BytesOf(job)) || !staged.file->Stage()) {
            continue;
          }
          commit.Add(job, std::move(staged));
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    commit.Finish();
  }
  for (std::size_t job = 0; job < kJobs; ++job) {
    EXPECT_EQ(done[job], 1) << job;
  }
  EXPECT_EQ(whole.load(), kJobs);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) ++files;
  }
  EXPECT_EQ(files, kJobs);  // And nothing else: no temporary file.
}

}  // namespace
}  // namespace tolvan::cli
