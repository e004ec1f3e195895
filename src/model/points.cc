#include "model/points.h"

#include <cstring>
#include <stdexcept>

namespace tolvan {

QRVPoint::QRVPoint(int number_in, const char* attribute_in, int x_in, int y_in,
                   int aux_in)
    : number(number_in), attribute{}, x(x_in), y(y_in), aux(aux_in) {
  std::size_t i = 0;
  for (; i < kAttributeLength && attribute_in[i] != '\0'; ++i) {
    attribute[i] = attribute_in[i];
  }
  attribute[i] = '\0';
}

const QRVGrowth& GrowthTable::Get(int i) const {
  if (i < 0 || i >= Count()) {
    throw std::out_of_range("growth entry out of range");
  }
  return entries_[static_cast<std::size_t>(i)];
}

void GrowthTable::Set(int i, const QRVGrowth& value) {
  if (i < 0) throw std::out_of_range("negative growth entry");
  const auto index = static_cast<std::size_t>(i);
  if (index >= entries_.size()) entries_.resize(index + 1);
  entries_[index] = value;
}

void GrowthTable::Reserve(int sizes) {
  if (sizes >= 0) entries_.reserve(static_cast<std::size_t>(sizes) + 1);
}

void GrowthTable::CopyFrom(const GrowthTable& other) {
  if (&other != this) entries_ = other.entries_;
}

QRVGPoint::QRVGPoint(int number_in, const char* attribute_in, int x_in,
                     int y_in, int aux_in, int rule_in)
    : QRVPoint(number_in, attribute_in, x_in, y_in, aux_in), rule(rule_in) {}

bool AttributeHasAny(const QRVPoint& point, const char* set) {
  return std::strpbrk(point.attribute, set) != nullptr;
}

}  // namespace tolvan
