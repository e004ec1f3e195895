// Documents built directly on the model, and the expected text of written
// files, for the output tests.
#ifndef TOLVAN_TESTS_OUTPUT_DOC_BUILDER_H_
#define TOLVAN_TESTS_OUTPUT_DOC_BUILDER_H_

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "format/record_file.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/run_state.h"

namespace tolvan::output_testing {

// `code` padded with blanks to the ten characters a loaded code has.
inline std::string Code(const std::string& code) {
  std::string padded = code;
  padded.resize(kAttributeLength, ' ');
  return padded;
}

inline std::unique_ptr<QRVPoint> Ungraded(int number, const std::string& code,
                                          int x, int y, int aux = -1) {
  return std::make_unique<QRVIPoint>(number, Code(code).c_str(), x, y, aux);
}

// A graded point whose growth entry i is growth[i - 1]; entry 0 is (0, 0).
inline std::unique_ptr<QRVPoint> Graded(int number, int rule,
                                        const std::string& code, int x, int y,
                                        const std::vector<QRVGrowth>& growth,
                                        int aux = -1) {
  auto point =
      std::make_unique<QRVGPoint>(number, Code(code).c_str(), x, y, aux, rule);
  point->growth.Set(0, QRVGrowth{});
  for (std::size_t i = 0; i < growth.size(); ++i) {
    point->growth.Set(static_cast<int>(i + 1), growth[i]);
  }
  return point;
}

// A document as the loader leaves it: header "PIECE", an alphanumeric size
// table (so nothing about it needs normalising), the given size names. The
// report goes to `report`.
class TestDoc {
 public:
  explicit TestDoc(const std::vector<std::string>& sizes = {"M"},
                   std::string output_path = "") {
    run.Reset(std::move(output_path));
    run.CopyReportTo(&report);
    SetText(doc.header_text1, 20, "PIECE");
    SetText(doc.header_text2, 20, "");
    SetText(doc.header_text3, 20, "");
    SetText(doc.digitizer, 20, "DIGITIZER");
    SetText(doc.size_label, 6, "");
    doc.mirrored = 0;
    doc.alphanumeric = 1;
    doc.size_step = 2;
    doc.size_count = static_cast<int>(sizes.size());
    for (std::size_t i = 0; i < sizes.size() && i < kMaxSizes; ++i) {
      std::snprintf(doc.size_names[i], sizeof doc.size_names[i], "%6s",
                    sizes[i].c_str());
    }
  }
  TestDoc(const TestDoc&) = delete;
  TestDoc& operator=(const TestDoc&) = delete;

  QRVPointList& AddLine(char type, int closure) {
    doc.lines.push_back(std::make_unique<QRVPointList>(type, closure));
    return *doc.lines.back();
  }
  QRVPoint& Point(std::size_t line, std::size_t index) {
    return *doc.lines[line]->points[index];
  }

  std::string report;
  RunState run;
  QRVGradeFile doc{"in.grd", &run};

 private:
  // Text as a loaded field holds it: left-aligned, blank-filled.
  static void SetText(char* field, std::size_t width, const char* text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text, std::min(width, std::strlen(text)));
    field[width] = '\0';
  }
};

// The lines, each followed by the line end the record layer writes.
inline std::string FileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

// What an output path holds before a run that must leave it alone.
inline constexpr char kOldOutput[] = "AN OLD OUTPUT THAT MUST SURVIVE\n";

// The names in `folder`, sorted.
inline std::vector<std::string> FolderEntries(
    const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tolvan::output_testing

#endif  // TOLVAN_TESTS_OUTPUT_DOC_BUILDER_H_
