// Points of a pattern piece and their growth tables.
#ifndef TOLVAN_MODEL_POINTS_H_
#define TOLVAN_MODEL_POINTS_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "format/layout.h"

namespace tolvan {

// Offset of one graded point in one size from its base position.
struct QRVGrowth {
  int dx = 0;
  int dy = 0;
  friend bool operator==(const QRVGrowth&, const QRVGrowth&) = default;
};

// Type codes returned by GetPointType.
inline constexpr int kBasePoint = 0;
inline constexpr int kUngradedPoint = 1;
inline constexpr int kGradedPoint = 2;

// Length of an attribute code; the array holds it and a NUL.
inline constexpr std::size_t kAttributeLength =
    static_cast<std::size_t>(point_record::kAttribute.width);

// Base of all points. Copyable by value (growth interpolation takes a copy).
class QRVPoint {
 public:
  // Copies `attribute` (at most 10 characters and a NUL; longer text is cut
  // to 10) and sets the other fields.
  QRVPoint(int number, const char* attribute, int x, int y, int aux);
  QRVPoint(const QRVPoint&) = default;
  QRVPoint& operator=(const QRVPoint&) = default;
  virtual ~QRVPoint() = default;

  virtual int GetPointType() const { return kBasePoint; }
  bool IsGraded() const { return GetPointType() == kGradedPoint; }

  int number;                            // -1 when blank.
  char attribute[kAttributeLength + 1];  // As read, trailing blanks included.
  int x;                                 // Base position.
  int y;
  int aux;  // Auxiliary number; -1 when blank.
};

// An ungraded point.
class QRVIPoint : public QRVPoint {
 public:
  using QRVPoint::QRVPoint;
  int GetPointType() const override { return kUngradedPoint; }
};

// The growth table of a graded point: entry i is the offset in size i, and
// entry 0, whenever the table has entries, is (0, 0).
//
// A table keeps its entries in storage of its own, or in storage that the
// document owns (Adopt): the loader puts every table of a piece in one
// block, size by size, entry i of every table in one row, which is the order
// in which the file lists them and the writer writes them. Entries then lie
// `stride()` apart. Copying a table always gives the copy storage of its own.
class GrowthTable {
 public:
  GrowthTable() = default;
  GrowthTable(const GrowthTable& other) { CopyFrom(other); }
  GrowthTable& operator=(const GrowthTable& other) {
    CopyFrom(other);
    return *this;
  }
  ~GrowthTable() { Release(); }

  int Count() const { return count_; }
  // Precondition 0 <= i < Count(); throws std::out_of_range otherwise.
  const QRVGrowth& Get(int i) const;
  // Precondition i >= 0 (throws std::out_of_range otherwise). Extends the
  // table with (0, 0) entries up to i + 1 entries when needed.
  void Set(int i, const QRVGrowth& value);
  // Reserves room for entries 0 to `sizes` (a hint; changes nothing else).
  void Reserve(int sizes);
  void CopyFrom(const GrowthTable& other);
  // The entries, 0 to Count() - 1, as a list.
  std::vector<QRVGrowth> entries() const;

  // Makes the table use storage that someone else owns and that outlives
  // the table's use of it (the document's growth arena): room for
  // `capacity` entries, entry i at first[i * stride], of which the first
  // `count` (at most `capacity`) are the table's entries as they stand
  // there. What the table held before is dropped. A later Set beyond the
  // capacity moves the entries to storage of the table's own.
  void Adopt(QRVGrowth* first, int count, int capacity, int stride);

  // For loops over many tables: entry i is first()[i * stride()], for
  // 0 <= i < Count(), unchecked.
  const QRVGrowth* first() const { return data_; }
  std::ptrdiff_t stride() const { return stride_; }
  // Entry i, 0 <= i < Count(), unchecked.
  const QRVGrowth& operator[](int i) const {
    return data_[std::ptrdiff_t{i} * stride_];
  }

 private:
  // Frees storage of the table's own; the table is then empty.
  void Release();
  // Gives the table storage of its own with room for `capacity` entries,
  // keeping its entries.
  void Reallocate(int capacity);

  // Where entry i is.
  QRVGrowth& Slot(int i) const { return data_[std::ptrdiff_t{i} * stride_]; }

  QRVGrowth* data_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  int stride_ = 1;
  bool owned_ = false;  // data_ is a block of this table's own.
};

// A graded point: a rule number and a growth table.
class QRVGPoint : public QRVPoint {
 public:
  QRVGPoint(int number, const char* attribute, int x, int y, int aux, int rule);
  // Copies the point fields, the rule number and the growth table; the copy
  // owns its own table.
  QRVGPoint(const QRVGPoint&) = default;
  QRVGPoint& operator=(const QRVGPoint&) = default;
  int GetPointType() const override { return kGradedPoint; }

  int rule;
  GrowthTable growth;
};

// True when the attribute code holds any character of `set`.
bool AttributeHasAny(const QRVPoint& point, const char* set);

// Attribute digits that protect an ungraded point from near-duplicate
// removal.
inline constexpr char kProtectingDigits[] = "12345";
// Attribute characters that make an ungraded point a promoted point, written
// as graded: "A" (growth by averaging), "N" (a corner) and the protecting
// digits.
inline constexpr char kPromotingMarks[] = "AN12345";
static_assert(std::string_view(kPromotingMarks).ends_with(kProtectingDigits));

}  // namespace tolvan

#endif  // TOLVAN_MODEL_POINTS_H_
