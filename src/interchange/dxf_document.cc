#include "interchange/dxf_document.h"

#include <type_traits>

#include "interchange/text.h"

namespace tolvan::interchange {
namespace {

struct CodeRange {
  int first;
  int last;
  DxfValueType type;
};

// The group codes of text DXF and what their values hold.
constexpr CodeRange kCodeRanges[] = {
    {0, 9, DxfValueType::kString},
    {10, 59, DxfValueType::kReal},
    {60, 79, DxfValueType::kInteger16},
    {90, 99, DxfValueType::kInteger32},
    {100, 100, DxfValueType::kString},
    {102, 102, DxfValueType::kString},
    {105, 105, DxfValueType::kString},
    {110, 149, DxfValueType::kReal},
    {160, 169, DxfValueType::kInteger64},
    {170, 179, DxfValueType::kInteger16},
    {210, 239, DxfValueType::kReal},
    {270, 289, DxfValueType::kInteger16},
    {290, 299, DxfValueType::kInteger16},
    {300, 369, DxfValueType::kString},
    {370, 389, DxfValueType::kInteger16},
    {390, 399, DxfValueType::kString},
    {400, 409, DxfValueType::kInteger16},
    {410, 419, DxfValueType::kString},
    {420, 429, DxfValueType::kInteger32},
    {430, 439, DxfValueType::kString},
    {440, 459, DxfValueType::kInteger32},
    {460, 469, DxfValueType::kReal},
    {470, 481, DxfValueType::kString},
    {999, 1009, DxfValueType::kString},
    {1010, 1059, DxfValueType::kReal},
    {1060, 1070, DxfValueType::kInteger16},
    {1071, 1071, DxfValueType::kInteger32},
};

template <typename T>
const T* FindNamed(const std::vector<T>& items, std::string_view name) {
  for (const T& item : items) {
    if (EqualsIgnoringCase(item.name, name)) return &item;
  }
  return nullptr;
}

DxfEntity Entity(std::string_view layer, DxfEntityData data) {
  DxfEntity entity;
  entity.layer = std::string(layer);
  entity.data = std::move(data);
  return entity;
}

// The ranges above as a table of every code up to the last, looked up once
// a group: a type, or -1 for no group code.
constexpr int kLastCode = 1071;
struct CodeTable {
  signed char types[kLastCode + 1];
  constexpr CodeTable() : types() {
    for (int code = 0; code <= kLastCode; ++code) {
      types[code] = -1;
      for (const CodeRange& range : kCodeRanges) {
        if (code >= range.first && code <= range.last) {
          types[code] = static_cast<signed char>(range.type);
        }
      }
    }
  }
};
constexpr CodeTable kCodeTable;

}  // namespace

std::optional<DxfValueType> DxfGroupValueType(int code) {
  if (code < 0 || code > kLastCode || kCodeTable.types[code] < 0) {
    return std::nullopt;
  }
  return static_cast<DxfValueType>(kCodeTable.types[code]);
}

bool CheckDxfGroupValue(int code, std::string_view value, std::string* error) {
  const std::optional<DxfValueType> type = DxfGroupValueType(code);
  if (!type) {
    *error = std::to_string(code) + " is not a DXF group code";
    return false;
  }
  std::string reason;
  switch (*type) {
    case DxfValueType::kString:
      return true;
    case DxfValueType::kReal:
      if (Decimal::IsNumberText(value, &reason)) return true;
      *error = "group " + std::to_string(code) + " holds a number; " + reason;
      return false;
    case DxfValueType::kInteger16:
    case DxfValueType::kInteger32:
    case DxfValueType::kInteger64:
      break;
  }
  const std::optional<std::int64_t> number = ParseInteger(value, &reason);
  if (!number) {
    *error =
        "group " + std::to_string(code) + " holds a whole number; " + reason;
    return false;
  }
  // 16- and 32-bit values are written signed by some programs and unsigned
  // by others: both ranges are taken.
  const std::int64_t bits = *type == DxfValueType::kInteger16 ? 16 : 32;
  if (*type != DxfValueType::kInteger64 &&
      (*number < -(std::int64_t{1} << (bits - 1)) ||
       *number >= (std::int64_t{1} << bits))) {
    *error = "group " + std::to_string(code) + " holds a " +
             std::to_string(bits) + "-bit number; " + QuoteForMessage(value) +
             " is out of range";
    return false;
  }
  return true;
}

std::string_view DxfEntity::kind() const {
  return std::visit(
      [](const auto& item) -> std::string_view {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, DxfPolyline>) {
          return item.lightweight ? "LWPOLYLINE" : "POLYLINE";
        }
        if constexpr (std::is_same_v<T, DxfPointEntity>) return "POINT";
        if constexpr (std::is_same_v<T, DxfText>) return "TEXT";
        if constexpr (std::is_same_v<T, DxfLine>) return "LINE";
        if constexpr (std::is_same_v<T, DxfInsert>) return "INSERT";
        if constexpr (std::is_same_v<T, DxfArc>) return "ARC";
        if constexpr (std::is_same_v<T, DxfCircle>) return "CIRCLE";
        if constexpr (std::is_same_v<T, DxfEllipse>) return "ELLIPSE";
        if constexpr (std::is_same_v<T, DxfSpline>) return "SPLINE";
        if constexpr (std::is_same_v<T, DxfOther>) return item.kind;
      },
      data);
}

const DxfBlock* DxfDocument::FindBlock(std::string_view name) const {
  return FindNamed(blocks, name);
}

const DxfHeaderVariable* DxfDocument::FindHeaderVariable(
    std::string_view name) const {
  return FindNamed(header, name);
}

std::optional<std::int64_t> DxfDocument::HeaderInteger(
    std::string_view name) const {
  const DxfHeaderVariable* variable = FindHeaderVariable(name);
  if (variable == nullptr || variable->values.empty()) return std::nullopt;
  const std::optional<DxfValueType> type =
      DxfGroupValueType(variable->values.front().code);
  if (!type || *type == DxfValueType::kString || *type == DxfValueType::kReal) {
    return std::nullopt;
  }
  return ParseInteger(variable->values.front().text);
}

DxfEntity MakePolyline(std::string_view layer,
                       const std::vector<DxfPoint>& vertices, bool closed) {
  DxfPolyline polyline;
  polyline.flags = closed ? 1 : 0;
  polyline.vertices.reserve(vertices.size());
  for (const DxfPoint& position : vertices) {
    DxfVertex vertex;
    vertex.position = position;
    polyline.vertices.push_back(vertex);
  }
  return Entity(layer, std::move(polyline));
}

DxfEntity MakePoint(std::string_view layer, const DxfPoint& position) {
  return Entity(layer, DxfPointEntity{position});
}

DxfEntity MakeText(std::string_view layer, const DxfPoint& position,
                   const Decimal& height, std::string_view text) {
  DxfText item;
  item.position = position;
  item.height = height;
  item.text = std::string(text);
  return Entity(layer, std::move(item));
}

DxfEntity MakeLine(std::string_view layer, const DxfPoint& start,
                   const DxfPoint& end) {
  return Entity(layer, DxfLine{start, end});
}

DxfEntity MakeInsert(std::string_view layer, std::string_view block,
                     const DxfPoint& position) {
  DxfInsert insert;
  insert.block = std::string(block);
  insert.position = position;
  return Entity(layer, std::move(insert));
}

}  // namespace tolvan::interchange
