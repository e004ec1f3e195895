#include "render/picture_text.h"

#include <charconv>
#include <cmath>

namespace tolvan::render {

void AppendInt(std::int64_t value, std::string* out) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out->append(text, result.ptr);
}

void AppendPx(double value, std::string* out) {
  char text[48];
  if (std::fabs(value) < 0.05) value = 0;  // No "-0.0".
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    std::chars_format::fixed, 1);
  out->append(text, result.ptr);
}

void AppendExact(double value, std::string* out) {
  char text[48];
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    std::chars_format::general, 12);
  out->append(text, result.ptr);
}

std::string Plural(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines(1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (!lines.back().empty() && lines.back().size() + word.size() > width) {
      lines.emplace_back();
    }
    lines.back() += word;
    if (end < text.size()) lines.back() += ' ';
    start = end + 1;
  }
  return lines;
}

}  // namespace tolvan::render
