#include "model/grade_file.h"

#include <cstring>
#include <unordered_map>

namespace tolvan {

QRVGradeFile::QRVGradeFile(const char* input_path_in, RunState* run_in)
    : input_path(input_path_in), run(run_in) {}

QRVGradeFile::~QRVGradeFile() {
  for (auto& line : lines) line.reset();
  graded.clear();
}

void CopyDocument(const QRVGradeFile& from, QRVGradeFile* to_ptr) {
  QRVGradeFile& to = *to_ptr;
  std::memcpy(to.header_text1, from.header_text1, sizeof to.header_text1);
  std::memcpy(to.header_text2, from.header_text2, sizeof to.header_text2);
  std::memcpy(to.header_text3, from.header_text3, sizeof to.header_text3);
  to.mirrored = from.mirrored;
  to.header_number1 = from.header_number1;
  to.header_number2 = from.header_number2;
  to.header_number3 = from.header_number3;
  to.size_count = from.size_count;
  std::memcpy(to.size_names, from.size_names, sizeof to.size_names);
  to.alphanumeric = from.alphanumeric;
  std::memcpy(to.digitizer, from.digitizer, sizeof to.digitizer);
  std::memcpy(to.size_label, from.size_label, sizeof to.size_label);
  to.size_step = from.size_step;
  to.size_name_overflow = from.size_name_overflow;

  std::unordered_map<const QRVGPoint*, QRVGPoint*> graded;
  graded.reserve(from.graded.size());
  to.lines.reserve(from.lines.size());
  for (const auto& line : from.lines) {
    auto new_line =
        std::make_unique<QRVPointList>(line->line_type, line->closure);
    new_line->points.reserve(line->points.size());
    for (const auto& point : line->points) {
      if (point->IsGraded()) {
        const auto& old_point = static_cast<const QRVGPoint&>(*point);
        auto new_point = std::make_unique<QRVGPoint>(old_point);
        graded.emplace(&old_point, new_point.get());
        new_line->Append(std::move(new_point));
      } else {
        new_line->Append(
            std::make_unique<QRVIPoint>(static_cast<const QRVIPoint&>(*point)));
      }
    }
    to.lines.push_back(std::move(new_line));
  }
  to.graded.reserve(from.graded.size());
  for (const QRVGPoint* point : from.graded) {
    const auto found = graded.find(point);
    if (found != graded.end()) to.graded.push_back(found->second);
  }
}

}  // namespace tolvan
