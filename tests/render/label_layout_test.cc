#include "render/label_layout.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan::render {
namespace {

const LabelBox kRegion = {0, 0, 400, 400};

TEST(LabelTextBoxTest, GrowsWithTheTextAndHoldsTheBaseline) {
  const LabelBox one = LabelTextBox("1", 100, 50);
  const LabelBox two = LabelTextBox("12 R3", 100, 50);
  EXPECT_LT(one.left, 100);
  EXPECT_LT(one.top, 50 - 6);  // The digits rise about 7 pixels.
  EXPECT_GT(one.bottom, 50);
  EXPECT_GT(one.right - one.left, 5.7);  // A digit and the halo.
  EXPECT_GT(two.right - two.left, 5 * 5.7);
  EXPECT_DOUBLE_EQ(two.top, one.top);
}

TEST(LabelPlacerTest, PutsTheLabelBesideItsPointAlongTheNormal) {
  struct Case {
    const char* name;
    double nx, ny;
  };
  for (const Case& c :
       {Case{"down", 0, 1}, Case{"up", 0, -1}, Case{"right", 1, 0},
        Case{"left", -1, 0}, Case{"diagonal", 0.6, 0.8}}) {
    SCOPED_TRACE(c.name);
    LabelPlacer placer(kRegion);
    const auto placed = placer.Place("12 R3", 200, 200, c.nx, c.ny);
    ASSERT_TRUE(placed);
    const LabelBox& box = placed->box;
    EXPECT_EQ(box.left, LabelTextBox("12 R3", placed->x, placed->y).left);
    // Off the point, on the side the normal points to, and near it.
    EXPECT_FALSE(box.Overlaps({198, 198, 202, 202}));
    const double cx = (box.left + box.right) / 2 - 200;
    const double cy = (box.top + box.bottom) / 2 - 200;
    EXPECT_GT(cx * c.nx + cy * c.ny, 0);
    EXPECT_LT(std::abs(cx * c.ny - cy * c.nx), 1e-9);  // On the normal.
    EXPECT_LT(cx * c.nx + cy * c.ny, 40);
  }
}

TEST(LabelPlacerTest, GivesWayToEarlierLabelsAndObstacles) {
  LabelPlacer placer(kRegion);
  const auto first = placer.Place("1", 200, 200, 0, 1);
  ASSERT_TRUE(first);
  // The same spot is taken: the next label goes to the other side.
  const auto second = placer.Place("2", 200, 200, 0, 1);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->box.Overlaps(first->box));
  EXPECT_LT(second->box.bottom, 200);
  // Then further out along the normal.
  const auto third = placer.Place("3", 200, 200, 0, 1);
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->box.Overlaps(first->box));
  EXPECT_FALSE(third->box.Overlaps(second->box));

  // A wall of obstacles around a point leaves no spot: the label is left
  // out, and nothing is taken.
  LabelPlacer walled(kRegion);
  walled.AddObstacle({100, 100, 300, 300});
  EXPECT_FALSE(walled.Place("7", 200, 200, 0, 1));
  EXPECT_FALSE(walled.Place("7", 200, 200, 1, 0));
  EXPECT_TRUE(walled.Place("7", 200, 350, 0, 1));
}

TEST(LabelPlacerTest, KeepsLabelsInsideTheRegion) {
  LabelPlacer placer({0, 0, 100, 100});
  // Toward the edge first, then away from it.
  const auto placed = placer.Place("123 R45", 95, 50, 1, 0);
  ASSERT_TRUE(placed);
  EXPECT_TRUE(placed->box.Inside({0, 0, 100, 100}));
  EXPECT_LT(placed->box.right, 95);
  // A label wider than the region has no place.
  EXPECT_FALSE(placer.Place("12345 R12345 R12345", 50, 20, 0, 1));
}

TEST(LabelPlacerTest, ManyLabelsOnAGridNeverOverlap) {
  LabelPlacer placer({0, 0, 300, 300});
  std::vector<LabelBox> boxes;
  int dropped = 0;
  for (int y = 10; y < 300; y += 12) {
    for (int x = 10; x < 300; x += 15) {
      const auto placed = placer.Place(std::to_string(x * y), x, y, 0, 1);
      if (placed) {
        boxes.push_back(placed->box);
      } else {
        ++dropped;
      }
    }
  }
  EXPECT_GT(dropped, 0);
  EXPECT_GT(boxes.size(), 50u);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      ASSERT_FALSE(boxes[i].Overlaps(boxes[j])) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace tolvan::render
