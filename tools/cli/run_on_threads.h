// Work spread over threads: each worker takes the next index until none is
// left.
#ifndef TOLVAN_TOOLS_CLI_RUN_ON_THREADS_H_
#define TOLVAN_TOOLS_CLI_RUN_ON_THREADS_H_

#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvan::cli {

// Runs `run(i)` for every i below `count` on `workers` threads, this one
// included. `run` must throw nothing.
template <typename Run>
void RunOnThreads(std::size_t count, unsigned workers, const Run& run) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) run(i);
  };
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

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_CLI_RUN_ON_THREADS_H_
