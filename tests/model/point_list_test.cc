// One line of a piece: its points in order, owned (src/model/point_list.h).
#include "model/point_list.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "logged_point.h"

namespace tolvan {
namespace {

TEST(PointListTest, DestroysItsPointsFirstToLast) {
  std::vector<int> destroyed;
  {
    QRVPointList line('A', kClosureClosed);
    for (const int number : {7, 3, 9, 1}) {
      line.Append(LoggedPoint::Make(number, &destroyed));
    }
    ASSERT_EQ(line.Count(), 4);
    EXPECT_EQ(line.First().number, 7);
    EXPECT_EQ(line.Last().number, 1);
  }
  EXPECT_EQ(destroyed, (std::vector<int>{7, 3, 9, 1}));
}

}  // namespace
}  // namespace tolvan
