// Shared pieces of the benchmarks: generated input files kept for the whole
// run, copies of loaded documents, and the plain-copy baseline.
#ifndef TOLVAN_BENCH_BENCH_SUPPORT_H_
#define TOLVAN_BENCH_BENCH_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/grade_file.h"
#include "model/run_state.h"
#include "support/piece_generator.h"

namespace tolvan::bench {

// The generator options of the benchmark pieces: `points` points on ten
// lines (so a line's length grows with the piece) of a fixed mix of types
// and closures, `sizes` sizes, a few near-duplicates and corners, and no
// graded "N" points, so that every closed line takes the rotation's full
// turn.
testing_support::PieceOptions BenchPieceOptions(int points, int sizes);

// A generated input file and what its conversion writes.
struct BenchPiece {
  int points = 0;
  int sizes = 0;
  std::string path;  // The input file.
  std::int64_t input_bytes = 0;
  testing_support::PieceStats stats;
  // Length of every line of the converted output (line end excluded), for
  // the plain-copy baseline.
  std::vector<std::uint8_t> output_line_lengths;
  std::int64_t output_bytes = 0;  // With line ends.
};

// The piece for (points, sizes), generated and converted once on first use
// and kept in a folder that is removed at exit.
const BenchPiece& GetPiece(int points, int sizes);
// A fresh path in the benchmark folder.
std::string ScratchPath(const std::string& name);

// A loaded document with its run state.
struct LoadedDoc {
  explicit LoadedDoc(const std::string& path);
  RunState run;
  QRVGradeFile doc;
};

// Loads `path`; aborts the program when the load does not return 1.
std::unique_ptr<LoadedDoc> LoadOrDie(const std::string& path);
// A deep copy of a loaded (and perhaps partly normalised) document: lines,
// points, growth tables and the graded-point index. Cheaper than loading
// again, for benchmarks that need a fresh document per iteration.
std::unique_ptr<LoadedDoc> CloneDoc(const LoadedDoc& source);

// The plain copy: reads `piece`'s input line by line with ReadRecordLine and
// writes as many lines and bytes as its conversion writes with
// WriteRecordLine, into `sink` when `output_path` is empty, else into that
// file. Returns the bytes written.
std::int64_t PlainCopy(const BenchPiece& piece, const std::string& output_path,
                       std::string* sink);

[[noreturn]] void Die(const std::string& message);

}  // namespace tolvan::bench

#endif  // TOLVAN_BENCH_BENCH_SUPPORT_H_
