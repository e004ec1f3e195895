// The document owns its lines and, through them, its points
// (src/model/grade_file.h).
#include "model/grade_file.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "logged_point.h"
#include "model/point_list.h"
#include "model/run_state.h"

namespace tolvan {
namespace {

TEST(OwnershipTest, DocumentDestroysEveryPointOnceAndNotThroughTheIndex) {
  std::vector<int> destroyed;
  RunState run;
  {
    QRVGradeFile doc("in.grd", &run);
    for (int l = 0; l < 3; ++l) {
      auto line = std::make_unique<QRVPointList>('A', 1);
      for (int p = 0; p < 4; ++p) {
        auto point = LoggedPoint::Make(10 * l + p, &destroyed);
        doc.graded.push_back(point.get());
        line->Append(std::move(point));
      }
      doc.lines.push_back(std::move(line));
    }
    // An empty closed line is destroyed like any other.
    doc.lines.push_back(std::make_unique<QRVPointList>(' ', 2));
  }
  // Lines from head to tail, each its points in order.
  EXPECT_EQ(destroyed,
            (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}));
}

}  // namespace
}  // namespace tolvan
