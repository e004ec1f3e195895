#include "render/size_list.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace tolvan::render {

std::string_view Unpadded(std::string_view field) {
  const auto first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = field.find_last_not_of(" \t");
  return field.substr(first, last - first + 1);
}

std::string SizeDisplayName(const QRVGradeFile& doc, int size) {
  if (size >= 1 && size <= kMaxSizes) {
    const std::string_view name = Unpadded(doc.size_names[size - 1]);
    if (!name.empty()) return std::string(name);
  }
  return "size " + std::to_string(size);
}

bool ParseSizeList(const QRVGradeFile& doc, std::string_view list,
                   std::vector<int>* sizes, std::string* error) {
  sizes->clear();
  const int count = std::min(doc.size_count, kMaxSizes);
  auto as_index = [count](std::string_view digits, int* index) {
    if (digits.empty()) return false;
    int value = 0;
    const auto result =
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() ||
        result.ptr != digits.data() + digits.size()) {
      return false;
    }
    if (value < 1 || value > count) return false;
    *index = value;
    return true;
  };
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string_view item = Unpadded(list.substr(
        start, comma == std::string_view::npos ? comma : comma - start));
    int index = 0;
    bool found = false;
    if (!item.empty() && item[0] == '#') {
      found = as_index(item.substr(1), &index);
    } else if (!item.empty()) {
      for (int size = 1; size <= count && !found; ++size) {
        if (Unpadded(doc.size_names[size - 1]) == item) {
          index = size;
          found = true;
        }
      }
      if (!found) found = as_index(item, &index);
    }
    if (!found) {
      std::string known;
      for (int size = 1; size <= count; ++size) {
        if (!known.empty()) known += ", ";
        known += SizeDisplayName(doc, size);
      }
      *error = item.empty()
                   ? std::string("empty item in the size list")
                   : "no size \"" + std::string(item) + "\" in this file";
      *error +=
          count == 0 ? " (the file has no sizes)" : " (sizes: " + known + ")";
      sizes->clear();
      return false;
    }
    if (std::find(sizes->begin(), sizes->end(), index) == sizes->end()) {
      sizes->push_back(index);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace tolvan::render
