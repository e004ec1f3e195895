// Fuzz target for the import (pieces/piece_import.h): what it makes
// of DXF texts and RUL tables that the readers accept. An input is a DXF,
// then, optionally, a line "====RUL====" and a RUL. Each input is imported
// several ways: with its RUL (or as a nest, or one size by its Size: text);
// as one size named by the options; as two files of one size each, the
// DXF twice; the first way again with the DXF read in one pass
// (import_dxf.h), which must say the same; and the first and the last with
// the sizes aligned (--align). Checked every time:
// - the import succeeds exactly when it says so: a failure has a reason
//   and no grade file, a success a grade file for every piece and a
//   rounding error of at most half a unit;
// - every grade file has lines of at most 79 columns, each ended by a line
//   feed, without NUL, and loads with result 1, with as many sizes, points
//   and graded points as the import says.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "interchange/dxf_reader.h"
#include "interchange/rul_reader.h"
#include "load/loader.h"
#include "model/grade_file.h"
#include "model/run_state.h"
#include "pieces/import_dxf.h"
#include "pieces/piece_import.h"
#include "support/files.h"

namespace tolvan::interchange {
namespace {

constexpr std::string_view kRulMarker = "\n====RUL====\n";

// A file of this process for the grade files to load.
const std::string& GradeFilePath() {
  static testing_support::ScopedFolder folder(
      "tolvan-fuzz-import-" + std::to_string(std::random_device()()));
  static const std::string path = (folder.path() / "piece.grd").string();
  return path;
}

void CheckGradeFile(const ImportedPiece& piece) {
  const std::string& bytes = piece.bytes;
  FUZZ_CHECK(!bytes.empty() && bytes.back() == '\n', "no final line feed");
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    FUZZ_CHECK(end - start <= 79, "a line of %zu columns", end - start);
    start = end + 1;
  }
  FUZZ_CHECK(bytes.find('\0') == std::string::npos, "a NUL in the file");
  FUZZ_CHECK(testing_support::WriteBytes(GradeFilePath(), bytes),
             "cannot write %s", GradeFilePath().c_str());
  RunState run;
  run.Reset("");
  QRVGradeFile doc(GradeFilePath().c_str(), &run);
  const int result = LoadGradeFile(&doc);
  FUZZ_CHECK(result == 1 && run.inter_flag == 0,
             "the grade file of %s loads with result %d", piece.name.c_str(),
             result);
  int points = 0;
  for (const auto& line : doc.lines) points += line->Count();
  FUZZ_CHECK(doc.size_count == piece.sizes && points == piece.points &&
                 static_cast<int>(doc.graded.size()) == piece.graded &&
                 static_cast<int>(doc.lines.size()) == piece.lines,
             "loaded: %d sizes, %d points, %zu graded, %zu lines; the import "
             "said %d, %d, %d, %d",
             doc.size_count, points, doc.graded.size(), doc.lines.size(),
             piece.sizes, piece.points, piece.graded, piece.lines);
}

// Everything an import says, for comparing two.
std::string ReportText(const ImportReport& report) {
  std::string text = std::to_string(static_cast<int>(report.failure)) + " " +
                     report.error.ToString() + "\n";
  for (const ImportedPiece& piece : report.pieces) {
    text += piece.name + " " + piece.file_name + " " + piece.source + " " +
            std::to_string(piece.sizes) + " " + std::to_string(piece.lines) +
            " " + std::to_string(piece.points) + " " +
            std::to_string(piece.graded) + "\n" + piece.bytes;
  }
  for (const auto* notes : {&report.dropped, &report.warnings}) {
    for (const ImportNote& note : *notes) text += note.ToString() + "\n";
  }
  return text + std::to_string(report.largest_error) + " " +
         report.largest_error_at + " " + std::to_string(report.curves);
}

ImportReport ImportAndCheck(const ImportInput& input,
                            const ImportOptions& options) {
  ImportReport report;
  const bool imported = ImportPieces(input, options, &report);
  FUZZ_CHECK(imported == (report.failure == ImportFailure::kNone),
             "the import's answer and its failure disagree");
  if (!imported) {
    FUZZ_CHECK(report.pieces.empty() && !report.error.message.empty(),
               "a failure without its reason, or with grade files");
    return report;
  }
  FUZZ_CHECK(!report.pieces.empty(), "a success without a grade file");
  FUZZ_CHECK(report.largest_error >= 0.0 && report.largest_error <= 0.5,
             "a rounding error of %f units", report.largest_error);
  for (const ImportedPiece& piece : report.pieces) CheckGradeFile(piece);
  return report;
}

ImportOptions BaseOptions() {
  std::string error;
  ImportOptions options(*FileUnit::Parse("0.1mm", &error));
  options.dxf_unit = ParseDxfUnit("mm");
  options.layer_types = {{7, 'G'}};
  return options;
}

}  // namespace
}  // namespace tolvan::interchange

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace tolvan::interchange;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t marker = bytes.find(kRulMarker);
  const std::string_view dxf_bytes = bytes.substr(0, marker);

  DxfDocument document;
  InterchangeError error;
  if (!ReadDxf(dxf_bytes, &document, &error)) return 0;
  RulTable table;
  const bool has_rul = marker != std::string_view::npos;
  if (has_rul &&
      !ReadRul(bytes.substr(marker + kRulMarker.size()), &table, &error)) {
    return 0;
  }

  ImportInput input;
  input.dxfs.push_back({"in.dxf", &document});
  if (has_rul) input.rul = RulSource{"in.rul", &table};
  const ImportOptions options = BaseOptions();
  const ImportReport whole = ImportAndCheck(input, options);

  // Read in one pass, each block read as the reader finishes it, the DXF
  // imports alike.
  ImportDxf one_pass("in.dxf", options);
  FUZZ_CHECK(one_pass.Read(dxf_bytes, &error),
             "read in one pass, the DXF fails: %s", error.ToString().c_str());
  ImportInput streamed = input;
  streamed.dxfs = {one_pass.source()};
  ImportReport again;
  ImportPieces(streamed, options, &again);
  FUZZ_CHECK(ReportText(again) == ReportText(whole),
             "read in one pass, the DXF imports otherwise: %s",
             again.error.ToString().c_str());

  // With --align (a reference chosen by the input's length): the sizes of a
  // nest moved onto the sample size keep every check.
  static constexpr const char* kAlign[] = {"first", "bbox", "centroid",
                                           "point:10,-5"};
  std::string why;
  ImportOptions aligned = BaseOptions();
  aligned.align = ParseAlignOption(kAlign[size % 4], &why);
  ImportAndCheck(input, aligned);

  ImportInput plain;
  plain.dxfs.push_back({"in.dxf", &document});
  ImportOptions one = BaseOptions();
  one.sizes = {"1"};
  ImportAndCheck(plain, one);

  plain.dxfs.push_back({"again.dxf", &document});
  ImportOptions two = BaseOptions();
  two.sizes = {"1", "2"};
  two.sample_size = "2";
  ImportAndCheck(plain, two);
  two.align = aligned.align;
  ImportAndCheck(plain, two);
  return 0;
}
