#include "model/points.h"

#include <cstring>
#include <limits>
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

GrowthStorage::GrowthStorage(int rows, int stride, bool shared)
    : entries_(std::make_unique<QRVGrowth[]>(static_cast<std::size_t>(rows) *
                                             static_cast<std::size_t>(stride))),
      rows_(rows),
      stride_(stride),
      shared_(shared) {}

const QRVGrowth& GrowthTable::Get(int i) const {
  if (i < 0 || i >= count_) {
    throw std::out_of_range("growth entry out of range");
  }
  return Slot(i);
}

void GrowthTable::Set(int i, const QRVGrowth& value) {
  if (i < 0) throw std::out_of_range("negative growth entry");
  if (i >= count_) {
    if (i >= Capacity()) {
      // Room for twice as many: a table that grows entry by entry moves a
      // few times only.
      const int capacity =
          i < std::numeric_limits<int>::max() / 2 ? 2 * i + 2 : i + 1;
      Reallocate(capacity);
    }
    for (int k = count_; k < i; ++k) Slot(k) = QRVGrowth{};
    count_ = i + 1;
  }
  Slot(i) = value;
}

void GrowthTable::Reserve(int sizes) {
  if (sizes >= 0 && sizes < std::numeric_limits<int>::max() &&
      sizes + 1 > Capacity()) {
    Reallocate(sizes + 1);
  }
}

void GrowthTable::CopyFrom(const GrowthTable& other) {
  if (&other == this) return;
  if (other.count_ > Capacity()) {
    Release();
    Reallocate(other.count_);
  }
  for (int k = 0; k < other.count_; ++k) Slot(k) = other[k];
  count_ = other.count_;
}

std::vector<QRVGrowth> GrowthTable::entries() const {
  std::vector<QRVGrowth> list(static_cast<std::size_t>(count_));
  for (int k = 0; k < count_; ++k) {
    list[static_cast<std::size_t>(k)] = Slot(k);
  }
  return list;
}

void GrowthTable::Adopt(GrowthStorage* storage, int column, int count) {
  Release();
  storage_ = storage;
  column_ = column;
  count_ = count;
}

void GrowthTable::Release() {
  if (storage_ != nullptr && !storage_->shared()) delete storage_;
  storage_ = nullptr;
  column_ = 0;
  count_ = 0;
}

void GrowthTable::Reallocate(int capacity) {
  auto storage = std::make_unique<GrowthStorage>(capacity, 1, false);
  for (int k = 0; k < count_; ++k) storage->Column(0)[k] = Slot(k);
  const int count = count_;
  Release();
  storage_ = storage.release();
  count_ = count;
}

QRVGPoint::QRVGPoint(int number_in, const char* attribute_in, int x_in,
                     int y_in, int aux_in, int rule_in)
    : QRVPoint(number_in, attribute_in, x_in, y_in, aux_in), rule(rule_in) {}

bool AttributeHasAny(const QRVPoint& point, const char* set) {
  return std::strpbrk(point.attribute, set) != nullptr;
}

}  // namespace tolvan
