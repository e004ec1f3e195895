// The point classes, growth tables and attribute codes (src/model/points.h).
#include "model/points.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan {
namespace {

TEST(PointTest, TypeCodesHoldThroughABasePointer) {
  const std::unique_ptr<QRVPoint> base =
      std::make_unique<QRVPoint>(1, "", 0, 0, -1);
  const std::unique_ptr<QRVPoint> ungraded =
      std::make_unique<QRVIPoint>(2, "", 0, 0, -1);
  const std::unique_ptr<QRVPoint> graded =
      std::make_unique<QRVGPoint>(3, "", 0, 0, -1, 7);
  EXPECT_EQ(base->GetPointType(), 0);
  EXPECT_EQ(ungraded->GetPointType(), 1);
  EXPECT_EQ(graded->GetPointType(), 2);
}

TEST(PointTest, AttributeCodeOfTenCharactersIsStoredWhole) {
  const QRVIPoint point(5, "AN12345S  ", 10, -20, 42);
  EXPECT_STREQ(point.attribute, "AN12345S  ");
  EXPECT_EQ(point.attribute[10], '\0');
  EXPECT_EQ(point.number, 5);
  EXPECT_EQ(point.x, 10);
  EXPECT_EQ(point.y, -20);
  EXPECT_EQ(point.aux, 42);
}

TEST(PointTest, ACopyByValueKeepsThePointFields) {
  const QRVGPoint graded(12, "N         ", 100, 200, 3, 4);
  const QRVPoint copy = graded;  // What growth interpolation receives.
  EXPECT_EQ(copy.GetPointType(), 0);
  EXPECT_EQ(copy.number, 12);
  EXPECT_STREQ(copy.attribute, "N         ");
  EXPECT_EQ(copy.x, 100);
  EXPECT_EQ(copy.y, 200);
  EXPECT_EQ(copy.aux, 3);
}

TEST(GrowthTableTest, SettingBeyondTheEndFillsWithZeroEntries) {
  GrowthTable table;
  EXPECT_EQ(table.Count(), 0);
  table.Set(3, {5, -2});
  ASSERT_EQ(table.Count(), 4);
  EXPECT_EQ(table.Get(0), (QRVGrowth{0, 0}));
  EXPECT_EQ(table.Get(1), (QRVGrowth{0, 0}));
  EXPECT_EQ(table.Get(2), (QRVGrowth{0, 0}));
  EXPECT_EQ(table.Get(3), (QRVGrowth{5, -2}));
  table.Set(1, {7, 8});
  EXPECT_EQ(table.Count(), 4);
  EXPECT_EQ(table.Get(1), (QRVGrowth{7, 8}));
}

TEST(GrowthTableTest, IndicesOutsideTheTableAreInvalidArguments) {
  GrowthTable table;
  table.Set(1, {1, 1});
  EXPECT_THROW(table.Get(2), std::out_of_range);
  EXPECT_THROW(table.Get(-1), std::out_of_range);
  EXPECT_THROW(table.Set(-1, {}), std::out_of_range);
}

TEST(GrowthTableTest, CopyFromTakesCountAndEntriesAndSelfCopyIsANoOp) {
  GrowthTable a;
  a.Set(2, {3, 4});
  GrowthTable b;
  b.Set(5, {1, 1});
  b.CopyFrom(a);
  EXPECT_EQ(b.entries(), a.entries());
  b.CopyFrom(b);
  EXPECT_EQ(b.Count(), 3);
}

TEST(GradedPointTest, CopyHasItsOwnGrowthTable) {
  QRVGPoint original(12, "N         ", 1000, 2000, 9, 4);
  original.growth.Set(1, {10, 5});
  original.growth.Set(2, {20, 10});

  QRVGPoint copy(original);
  EXPECT_EQ(copy.number, 12);
  EXPECT_STREQ(copy.attribute, "N         ");
  EXPECT_EQ(copy.x, 1000);
  EXPECT_EQ(copy.y, 2000);
  EXPECT_EQ(copy.aux, 9);
  EXPECT_EQ(copy.rule, 4);
  EXPECT_EQ(copy.growth.entries(), original.growth.entries());

  copy.growth.Set(1, {-1, -1});
  copy.growth.Set(4, {2, 2});
  EXPECT_EQ(original.growth.Get(1), (QRVGrowth{10, 5}));
  EXPECT_EQ(original.growth.Count(), 3);
}

TEST(AttributeTest, AttributeHasAnyLooksAtEveryCharacter) {
  const QRVIPoint point(1, "  S    3  ", 0, 0, -1);
  EXPECT_TRUE(AttributeHasAny(point, "S"));
  EXPECT_TRUE(AttributeHasAny(point, "12345"));
  EXPECT_FALSE(AttributeHasAny(point, "AN"));
}

TEST(PointTest, AttributeCodeLongerThanTenCharactersIsCutToTen) {
  const QRVIPoint point(1, "ABCDEFGHIJKLMN", 0, 0, -1);
  EXPECT_STREQ(point.attribute, "ABCDEFGHIJ");
}

// Three tables as the loader leaves them: columns of one shared storage of
// four rows (entry 0, sizes 1 and 2, a spare row), size by size.
struct SharedTables {
  SharedTables() {
    for (int column = 0; column < 3; ++column) {
      storage.Column(column)[1 * 3] = QRVGrowth{column, 10};
      storage.Column(column)[2 * 3] = QRVGrowth{column, 20};
      tables[column].Adopt(&storage, column, 3);
    }
  }
  GrowthStorage storage{4, 3, true};
  GrowthTable tables[3];
};

TEST(GrowthStorageTest, TablesReadTheirColumnSizeBySize) {
  SharedTables shared;
  const GrowthTable& middle = shared.tables[1];
  EXPECT_EQ(middle.Count(), 3);
  EXPECT_EQ(middle.entries(),
            (std::vector<QRVGrowth>{{0, 0}, {1, 10}, {1, 20}}));
  EXPECT_EQ(&middle[2], &shared.storage.Column(1)[2 * 3]);
  EXPECT_THROW(middle.Get(3), std::out_of_range);
}

TEST(GrowthStorageTest, ASetWithinTheRowsStaysInTheStorage) {
  SharedTables shared;
  shared.tables[2].Set(3, {7, 7});  // The spare row.
  EXPECT_EQ(shared.tables[2].storage(), &shared.storage);
  EXPECT_EQ(shared.storage.Column(2)[3 * 3], (QRVGrowth{7, 7}));
  EXPECT_EQ(shared.tables[1].Count(), 3);  // Its neighbours are untouched.
  EXPECT_EQ(shared.storage.Column(1)[3 * 3], (QRVGrowth{0, 0}));
}

TEST(GrowthStorageTest, ASetBeyondTheRowsMovesTheTableToItsOwnStorage) {
  SharedTables shared;
  shared.tables[0].Set(5, {9, 9});
  const GrowthTable& moved = shared.tables[0];
  EXPECT_NE(moved.storage(), &shared.storage);
  EXPECT_FALSE(moved.storage()->shared());
  EXPECT_EQ(moved.entries(),
            (std::vector<QRVGrowth>{
                {0, 0}, {0, 10}, {0, 20}, {0, 0}, {0, 0}, {9, 9}}));
  // Its old column is left as it was.
  EXPECT_EQ(shared.storage.Column(0)[2 * 3], (QRVGrowth{0, 20}));
}

TEST(GrowthStorageTest, ACopyOwnsItsEntriesAndACopyIntoATableStaysPut) {
  SharedTables shared;
  GrowthTable copy(shared.tables[1]);
  EXPECT_FALSE(copy.storage()->shared());
  copy.Set(1, {-1, -1});
  EXPECT_EQ(shared.tables[1].Get(1), (QRVGrowth{1, 10}));

  // Copied into a shared table whose rows hold it: written in its column.
  GrowthTable two;
  two.Set(2, {5, 5});
  shared.tables[2].CopyFrom(two);
  EXPECT_EQ(shared.tables[2].storage(), &shared.storage);
  EXPECT_EQ(shared.tables[2].entries(),
            (std::vector<QRVGrowth>{{0, 0}, {0, 0}, {5, 5}}));
  EXPECT_EQ(shared.storage.Column(2)[2 * 3], (QRVGrowth{5, 5}));
}

}  // namespace
}  // namespace tolvan
