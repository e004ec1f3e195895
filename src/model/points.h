// Points of a pattern piece and their growth tables.
#ifndef TOLVAN_MODEL_POINTS_H_
#define TOLVAN_MODEL_POINTS_H_

#include <cstddef>
#include <memory>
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

// Room for the entries of growth tables: `rows` rows of `stride` entries,
// all (0, 0) to begin with; row i holds entry i of every table stored there,
// one table per column. The loader keeps every table of a piece in one such
// block (the document's growth arena), size by size, which is the order in
// which the file lists the entries and the writer writes them; a table that
// is not there has storage of its own, of one column.
class GrowthStorage {
 public:
  // `shared`: tables use it without owning it (the arena); else it belongs
  // to the one table whose entries it holds.
  GrowthStorage(int rows, int stride, bool shared);
  GrowthStorage(const GrowthStorage&) = delete;
  GrowthStorage& operator=(const GrowthStorage&) = delete;

  int rows() const { return rows_; }
  int stride() const { return stride_; }
  bool shared() const { return shared_; }
  // Entry 0 of column `column`; entry i lies i * stride() further.
  QRVGrowth* Column(int column) { return entries_.get() + column; }
  const QRVGrowth* Column(int column) const { return entries_.get() + column; }

 private:
  std::unique_ptr<QRVGrowth[]> entries_;
  int rows_;
  int stride_;
  bool shared_;
};

// The growth table of a graded point: entry i is the offset in size i, and
// entry 0, whenever the table has entries, is (0, 0). Its entries are a
// column of a GrowthStorage: its own, or the document's arena (Adopt).
// Copying a table always gives the copy storage of its own.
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

  // Makes the table column `column` of `storage`, a shared storage that
  // outlives the table's use of it (the document's growth arena), whose
  // first `count` rows (at most its rows) hold the table's entries as they
  // stand there. What the table held before is dropped. A later Set beyond
  // the storage's rows moves the entries to storage of the table's own.
  void Adopt(GrowthStorage* storage, int column, int count);

  // Where the entries are, for loops over many tables: the storage (null
  // while the table has none) and the table's column in it.
  const GrowthStorage* storage() const { return storage_; }
  int column() const { return column_; }
  // Entry i, 0 <= i < Count(), unchecked.
  const QRVGrowth& operator[](int i) const { return Slot(i); }

 private:
  // Frees storage of the table's own; the table is then empty.
  void Release();
  // Gives the table storage of its own with room for `capacity` entries,
  // keeping its entries.
  void Reallocate(int capacity);
  int Capacity() const { return storage_ != nullptr ? storage_->rows() : 0; }

  // Where entry i is.
  QRVGrowth& Slot(int i) const {
    return storage_->Column(column_)[std::ptrdiff_t{i} * storage_->stride()];
  }

  GrowthStorage* storage_ = nullptr;
  int column_ = 0;
  int count_ = 0;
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
