// The document builders keep the invariants of a loaded document, and a
// line's brief reads back as it was written.
#include "support/doc_builder.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/result.h"
#include "support/test_support.h"

namespace tolvan::testing_support {
namespace {

TEST(DocBuilderTest, ALineBuiltFromItsBriefReadsBackTheSame) {
  TestDoc t{{"S", "M"}};
  t.AddLine("A1:GIG");
  t.AddLine("_0:I");
  t.AddLine("X2:GNI");
  EXPECT_EQ(Shape(t.doc), "A1:GIG _0:I X2:GII");
  const QRVPointList& line = *t.doc.lines[2];
  EXPECT_EQ(line.line_type, 'X');
  EXPECT_EQ(line.closure, kClosureClosed);
  EXPECT_STREQ(line.points[1]->attribute, "N         ");
  EXPECT_EQ(line.points[2]->x, 200);
  const auto& graded = static_cast<const QRVGPoint&>(*line.points[0]);
  EXPECT_EQ(graded.growth.entries(),
            (std::vector<QRVGrowth>{{0, 0}, {10, 5}, {10, 5}}));
  EXPECT_THROW(t.AddLine("A3:G"), std::invalid_argument);
  EXPECT_THROW(t.AddLine("AG"), std::invalid_argument);
}

TEST(DocBuilderTest, GradedPointsAreIndexedInTheOrderAdded) {
  TestDoc t;
  QRVPointList& first =
      t.AddLine('A', kClosureOpen, {{'G', "N", 0, 0}, {'I', "", 5, 5}});
  QRVGPoint& last =
      t.AddGraded(t.AddLine('B', kClosureNo), 9, 4, "", 1, 2, {{3, 4}}, 7);
  ASSERT_EQ(t.doc.graded.size(), 2u);
  EXPECT_EQ(t.doc.graded[0], first.points[0].get());
  EXPECT_EQ(t.doc.graded[1], &last);
  EXPECT_EQ(first.points[1]->number, 2);  // Numbered 1, 2, ... in order.
  EXPECT_EQ(last.aux, 7);
  EXPECT_EQ(last.growth.entries(), (std::vector<QRVGrowth>{{0, 0}, {3, 4}}));
  EXPECT_STREQ(t.doc.size_names[0], "     M");
  EXPECT_EQ(t.doc.alphanumeric, 1);
}

// Text is loaded as a run loads it, its report kept; a path may name a file
// that does not exist.
TEST(DocBuilderTest, LoadedTextKeepsItsResultAndReport) {
  const LoadedDoc loaded(
      Lines({HeaderLine(), PointLine().Rule(1).Type('A').Build(),
             PointLine().Type('A').Closure("OPEN").Build(), kTerminator,
             SizeTableLine(0)}));
  EXPECT_EQ(loaded.result, kConverted);
  EXPECT_EQ(Shape(loaded.doc), "A1:GI");
  EXPECT_EQ(loaded.report, "");

  const LoadedDoc missing(AtPath{loaded.dir.Path("missing.grd")});
  EXPECT_EQ(missing.result, kInputNotOpened);
  EXPECT_EQ(missing.report, "UNABLE TO OPEN FILE [" + missing.path + "].\n");
}

}  // namespace
}  // namespace tolvan::testing_support
