#include "support/doc_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "load/loader.h"

namespace tolvan::testing_support {
namespace {

// Text as a loaded field holds it: left-aligned, blank-filled.
void SetText(char* field, std::size_t width, const char* text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text, std::min(width, std::strlen(text)));
  field[width] = '\0';
}

}  // namespace

std::string Code(const std::string& text) {
  std::string code = text;
  code.resize(kAttributeLength, ' ');
  return code;
}

std::string Shape(const QRVGradeFile& doc) {
  std::string shape;
  for (const auto& line : doc.lines) {
    if (!shape.empty()) shape += ' ';
    shape += line->line_type == ' ' ? '_' : line->line_type;
    shape += std::to_string(line->closure);
    shape += ':';
    for (const auto& point : line->points) {
      shape += point->IsGraded() ? 'G' : 'I';
    }
  }
  return shape;
}

std::unique_ptr<QRVGPoint> GradedPoint(int number, int rule,
                                       const std::string& code, int x, int y,
                                       const std::vector<QRVGrowth>& growth,
                                       int aux) {
  auto point =
      std::make_unique<QRVGPoint>(number, Code(code).c_str(), x, y, aux, rule);
  if (!growth.empty()) point->growth.Set(0, QRVGrowth{});
  for (std::size_t i = 0; i < growth.size(); ++i) {
    point->growth.Set(static_cast<int>(i + 1), growth[i]);
  }
  return point;
}

std::unique_ptr<QRVIPoint> UngradedPoint(int number, const std::string& code,
                                         int x, int y, int aux) {
  return std::make_unique<QRVIPoint>(number, Code(code).c_str(), x, y, aux);
}

TestDoc::TestDoc(const std::vector<std::string>& sizes,
                 std::string output_path) {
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

QRVPointList& TestDoc::AddLine(char type, int closure) {
  doc.lines.push_back(std::make_unique<QRVPointList>(type, closure));
  return *doc.lines.back();
}

QRVPointList& TestDoc::AddLine(char type, int closure,
                               const std::vector<PointShape>& points) {
  QRVPointList& line = AddLine(type, closure);
  int number = 1;
  for (const PointShape& point : points) {
    if (point.kind == 'G') {
      AddGraded(line, number++, 1, point.code, point.x, point.y);
    } else {
      AddUngraded(line, number++, point.code, point.x, point.y);
    }
  }
  return line;
}

QRVPointList& TestDoc::AddLine(const std::string& brief) {
  if (brief.size() < 3 || brief[2] != ':' || brief[1] < '0' || brief[1] > '2') {
    throw std::invalid_argument("not a line in brief: \"" + brief + "\"");
  }
  QRVPointList& line =
      AddLine(brief[0] == '_' ? ' ' : brief[0], brief[1] - '0');
  const std::vector<QRVGrowth> growth(static_cast<std::size_t>(doc.size_count),
                                      QRVGrowth{10, 5});
  for (std::size_t i = 3; i < brief.size(); ++i) {
    const int x = static_cast<int>(i - 3) * 100;
    const char point = brief[i];
    if (point == 'G') {
      AddGraded(line, -1, 1, "", x, 0, growth);
    } else {
      AddUngraded(line, -1, point == 'I' ? "" : std::string(1, point), x, 0);
    }
  }
  return line;
}

QRVGPoint& TestDoc::AddGraded(QRVPointList& line, int number, int rule,
                              const std::string& code, int x, int y,
                              const std::vector<QRVGrowth>& growth, int aux) {
  std::unique_ptr<QRVGPoint> point =
      GradedPoint(number, rule, code, x, y, growth, aux);
  QRVGPoint& added = *point;
  line.Append(std::move(point));
  doc.graded.push_back(&added);
  return added;
}

QRVIPoint& TestDoc::AddUngraded(QRVPointList& line, int number,
                                const std::string& code, int x, int y,
                                int aux) {
  std::unique_ptr<QRVIPoint> point = UngradedPoint(number, code, x, y, aux);
  QRVIPoint& added = *point;
  line.Append(std::move(point));
  return added;
}

LoadedDoc::LoadedDoc(const std::string& text, std::string output_path)
    : LoadedDoc(&text, "", std::move(output_path)) {}

LoadedDoc::LoadedDoc(const AtPath& file, std::string output_path)
    : LoadedDoc(nullptr, file.path, std::move(output_path)) {}

LoadedDoc::LoadedDoc(const std::string* text, const std::string& file,
                     std::string output_path)
    : path(text != nullptr ? dir.Write("in.grd", *text) : file),
      doc(path.c_str(), &run) {
  run.Reset(std::move(output_path));
  run.CopyReportTo(&report);
  result = LoadGradeFile(&doc);
}

}  // namespace tolvan::testing_support
