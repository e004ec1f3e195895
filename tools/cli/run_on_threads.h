// Work spread over threads: each worker takes the next index until none is
// left.
#ifndef TOLVAN_TOOLS_CLI_RUN_ON_THREADS_H_
#define TOLVAN_TOOLS_CLI_RUN_ON_THREADS_H_

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvan::cli {

// Runs `run(i)` for every i below `count` on `workers` threads, this one
// included. What `run` throws on another thread (memory that runs out while
// a file's record is made) ends that thread's share, not the process: the
// others finish theirs, and the first such exception is thrown here once
// they have.
template <typename Run>
void RunOnThreads(std::size_t count, unsigned workers, const Run& run) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::exception_ptr thrown;
  const auto work = [&] {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) run(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!thrown) thrown = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    // A thread that cannot be started (a limit on processes) leaves its
    // share to the others: this one at least.
    try {
      for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
  }  // The jthreads join here.
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_CLI_RUN_ON_THREADS_H_
