#include "render/doc_copy.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "model/point_list.h"
#include "model/points.h"

namespace tolvan::render {

DocumentCopy::DocumentCopy(const QRVGradeFile& doc)
    : doc_(std::make_unique<QRVGradeFile>(doc.input_path.c_str(), &run_)) {
  QRVGradeFile& copy = *doc_;
  std::copy(std::begin(doc.header_text1), std::end(doc.header_text1),
            copy.header_text1);
  std::copy(std::begin(doc.header_text2), std::end(doc.header_text2),
            copy.header_text2);
  std::copy(std::begin(doc.header_text3), std::end(doc.header_text3),
            copy.header_text3);
  copy.mirrored = doc.mirrored;
  copy.header_number1 = doc.header_number1;
  copy.header_number2 = doc.header_number2;
  copy.header_number3 = doc.header_number3;
  copy.size_count = doc.size_count;
  for (int slot = 0; slot < kMaxSizes; ++slot) {
    std::copy(std::begin(doc.size_names[slot]), std::end(doc.size_names[slot]),
              copy.size_names[slot]);
  }
  copy.alphanumeric = doc.alphanumeric;
  std::copy(std::begin(doc.digitizer), std::end(doc.digitizer), copy.digitizer);
  std::copy(std::begin(doc.size_label), std::end(doc.size_label),
            copy.size_label);
  copy.size_step = doc.size_step;
  copy.size_name_overflow = doc.size_name_overflow;

  std::unordered_map<const QRVPoint*, QRVGPoint*> graded_copies;
  copy.lines.reserve(doc.lines.size());
  for (const auto& line : doc.lines) {
    auto line_copy =
        std::make_unique<QRVPointList>(line->line_type, line->closure);
    line_copy->points.reserve(line->points.size());
    for (const auto& point : line->points) {
      if (point->IsGraded()) {
        auto graded =
            std::make_unique<QRVGPoint>(static_cast<const QRVGPoint&>(*point));
        graded_copies.emplace(point.get(), graded.get());
        line_copy->Append(std::move(graded));
      } else {
        line_copy->Append(std::make_unique<QRVIPoint>(
            point->number, point->attribute, point->x, point->y, point->aux));
      }
    }
    copy.lines.push_back(std::move(line_copy));
  }
  copy.graded.reserve(doc.graded.size());
  for (const QRVGPoint* point : doc.graded) {
    const auto found = graded_copies.find(point);
    if (found != graded_copies.end()) copy.graded.push_back(found->second);
  }
}

}  // namespace tolvan::render
