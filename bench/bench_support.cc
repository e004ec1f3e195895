#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include "format/record_file.h"
#include "load/loader.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/result.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "support/files.h"

namespace tolvan::bench {

namespace fs = std::filesystem;

namespace {

// The benchmark folder, removed with its files when the program ends.
testing_support::ScopedFolder& Scratch() {
  static testing_support::ScopedFolder dir(
      "tolvan-bench-" +
      std::to_string(
          std::chrono::steady_clock::now().time_since_epoch().count()));
  return dir;
}

}  // namespace

void Die(const std::string& message) {
  std::fprintf(stderr, "benchmark setup failed: %s\n", message.c_str());
  std::exit(2);
}

testing_support::PieceOptions BenchPieceOptions(int points, int sizes) {
  testing_support::PieceOptions options;
  options.seed = 20240601u + static_cast<unsigned>(points) * 131u +
                 static_cast<unsigned>(sizes);
  options.lines = 10;
  options.total_points = points;
  options.sizes = sizes;
  // Blank-type closed lines (rotated, stay closed), closed lines of type
  // "A" (rotated and closed explicitly), open lines, and lines of type "G".
  options.line_types = " AG";
  options.closures = {2, 2, 1, 2, 1};
  options.cycle_line_kinds = true;
  options.graded_n_share = 0;
  options.near_duplicates = true;
  options.near_duplicate_share = 0.05;
  options.corners = true;
  options.corner_share = 0.02;
  return options;
}

std::string ScratchPath(const std::string& name) {
  return (Scratch().path() / name).string();
}

const BenchPiece& GetPiece(int points, int sizes) {
  static std::map<std::pair<int, int>, BenchPiece> pieces;
  auto found = pieces.find({points, sizes});
  if (found != pieces.end()) return found->second;

  BenchPiece piece;
  piece.points = points;
  piece.sizes = sizes;
  piece.path = ScratchPath("piece-" + std::to_string(points) + "-" +
                           std::to_string(sizes) + ".grd");
  {
    const std::string text =
        GeneratePiece(BenchPieceOptions(points, sizes), &piece.stats);
    std::ofstream out(piece.path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) Die("cannot write " + piece.path);
    piece.input_bytes = static_cast<std::int64_t>(text.size());
  }

  auto loaded = LoadOrDie(piece.path);
  const NormaliseOutcome outcome = Normalise(loaded->doc);
  std::string output;
  if (!outcome.changed ||
      WriteGradeFileTo(loaded->doc, PlanMode::kConverted, outcome.highest,
                       &output) != kConverted) {
    Die("the conversion of " + piece.path + " did not write it");
  }
  piece.output_bytes = static_cast<std::int64_t>(output.size());
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    if (end == std::string::npos) Die("output without final line end");
    std::size_t length = end - start;
    if (length > 0 && output[end - 1] == '\r') --length;
    piece.output_line_lengths.push_back(static_cast<std::uint8_t>(length));
    start = end + 1;
  }
  return pieces.emplace(std::make_pair(points, sizes), std::move(piece))
      .first->second;
}

LoadedDoc::LoadedDoc(const std::string& path) : doc(path.c_str(), &run) {
  run.Reset(ScratchPath("out.grd"));
}

std::unique_ptr<LoadedDoc> LoadOrDie(const std::string& path) {
  auto loaded = std::make_unique<LoadedDoc>(path);
  if (LoadGradeFile(&loaded->doc) != kConverted) Die("cannot load " + path);
  return loaded;
}

std::unique_ptr<LoadedDoc> CloneDoc(const LoadedDoc& source) {
  auto copy = std::make_unique<LoadedDoc>(source.doc.input_path);
  CopyDocument(source.doc, &copy->doc);
  return copy;
}

std::int64_t PlainCopy(const BenchPiece& piece, const std::string& output_path,
                       std::string* sink) {
  QRVRecordFile input;
  if (OpenRecordFile(&input, piece.path.c_str(), "rt") != 1) {
    Die("cannot open " + piece.path);
  }
  QRVRecordFile output;
  if (output_path.empty()) {
    AttachRecordFile(&output, nullptr);
    sink->clear();
    output.sink = sink;
  } else if (OpenRecordFile(&output, output_path.c_str(), "wt") != 1) {
    Die("cannot create " + output_path);
  }
  std::int64_t bytes = 0;
  bool more = true;
  // The last line read, blank-padded to column 79 like the line buffer; once
  // the input has no more lines, the output repeats it.
  char text[kLineBufferSize];
  std::memset(text, ' ', kLineBufferSize - 1);
  text[kLineBufferSize - 1] = '\0';
  for (const std::uint8_t length : piece.output_line_lengths) {
    if (more) {
      more = ReadRecordLine(&input) == 1;
      if (more) std::memcpy(text, input.line, sizeof text);
    }
    std::memcpy(output.line, text, length);
    output.line[length] = '\0';
    WriteRecordLine(&output);
    bytes += length + static_cast<std::int64_t>(sizeof kLineEnd - 1);
  }
  while (more) more = ReadRecordLine(&input) == 1;
  CloseRecordFile(&input);
  if (CloseRecordFile(&output) != 1) Die("cannot write " + output_path);
  return bytes;
}

}  // namespace tolvan::bench
