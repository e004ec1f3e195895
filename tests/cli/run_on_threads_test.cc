// RunOnThreads: every index run once, and what a worker thread throws
// reaches the caller instead of ending the process.
#include "cli/run_on_threads.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan::cli {
namespace {

TEST(RunOnThreadsTest, RunsEveryIndexOnce) {
  for (const unsigned workers : {1u, 4u, 16u}) {
    SCOPED_TRACE(workers);
    std::vector<std::atomic<int>> runs(200);
    RunOnThreads(runs.size(), workers,
                 [&](std::size_t i) { runs[i].fetch_add(1); });
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
  }
}

// A worker's std::bad_alloc (memory that runs out while a file's record is
// made) is thrown by RunOnThreads once every other index has run.
TEST(RunOnThreadsTest, AWorkersExceptionReachesTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> thrown{false};
  std::vector<std::atomic<int>> runs(100);
  const auto run = [&](std::size_t i) {
    if (std::this_thread::get_id() != caller) {
      if (!thrown.exchange(true)) throw std::bad_alloc();
    } else {
      // The caller waits until a worker has thrown, so that one does.
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!thrown.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
    }
    runs[i].fetch_add(1);
  };
  EXPECT_THROW(RunOnThreads(runs.size(), 2, run), std::bad_alloc);
  ASSERT_TRUE(thrown.load());
  int ran = 0;
  for (const std::atomic<int>& count : runs) {
    EXPECT_LE(count.load(), 1);
    ran += count.load();
  }
  EXPECT_EQ(ran, static_cast<int>(runs.size()) - 1);
}

}  // namespace
}  // namespace tolvan::cli
