// Runs in fresh processes for the benchmarks that measure whole commands:
// a child's peak resident set and wall time, and pieces written by
// short-lived children, so that the measuring process stays small (a
// child's peak counts what it had before its exec too). POSIX only.
#ifndef TOLVAN_BENCH_PROCESSES_H_
#define TOLVAN_BENCH_PROCESSES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/piece_generator.h"

namespace tolvan::bench {

// What one child process cost.
struct ChildRun {
  std::int64_t peak_bytes = -1;  // Its peak resident set; -1 when it failed.
  double seconds = 0;            // Wall time from fork to its end.
  std::int64_t written = 0;      // Bytes it wrote to standard output.
  int exit_code = -1;
};

// Runs `argv` (argv[0] a path) with its standard output into a pipe that is
// read to the end (kept in `captured` when that is set) and standard error
// to /dev/null.
ChildRun RunChild(const std::vector<std::string>& argv,
                  std::string* captured = nullptr);

// Writes the piece of `options` to `path` in a child process; returns its
// size in bytes. Exits the program when that fails.
std::int64_t WritePieceFile(const testing_support::PieceOptions& options,
                            const std::string& path);

// The size of the file at `path`, or -1.
std::int64_t FileBytes(const std::string& path);

}  // namespace tolvan::bench

#endif  // TOLVAN_BENCH_PROCESSES_H_
