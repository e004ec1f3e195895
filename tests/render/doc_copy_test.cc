#include "render/doc_copy.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "model/point_list.h"
#include "model/points.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "render/render_fixture.h"
#include "render/render_pieces.h"
#include "support/doc_builder.h"

namespace tolvan::render {
namespace {

using testing_support::LoadedDoc;

// The copy of a loaded document writes the same file as the document
// itself, and the document's passes leave the copy as it was loaded.
TEST(DocumentCopyTest, HoldsTheDocumentAsItWasCopied) {
  for (const std::string& text :
       {render_testing::SquareText("R&D", "14"),
        render_testing::OneSizeClosedText(), render_testing::AsIsText()}) {
    LoadedDoc loaded(text);
    ASSERT_EQ(loaded.result, 1);
    QRVGradeFile& doc = loaded.doc;
    const DocumentCopy copy(doc);
    const QRVGradeFile& same = copy.doc();
    EXPECT_STREQ(same.header_text1, doc.header_text1);
    EXPECT_EQ(same.size_count, doc.size_count);
    EXPECT_EQ(same.size_step, doc.size_step);
    EXPECT_EQ(same.graded.size(), doc.graded.size());
    for (std::size_t i = 0; i < doc.graded.size(); ++i) {
      EXPECT_NE(same.graded[i], doc.graded[i]);
      EXPECT_EQ(same.graded[i]->x, doc.graded[i]->x);
      EXPECT_EQ(same.graded[i]->growth.entries(),
                doc.graded[i]->growth.entries());
    }

    // Normalise both and write them: the same bytes.
    LoadedDoc again(text);
    DocumentCopy copy_again(again.doc);
    QRVGradeFile& writable = copy_again.doc();
    const NormaliseOutcome from_copy = Normalise(writable);
    const NormaliseOutcome from_doc = Normalise(doc);
    EXPECT_EQ(from_copy.changed, from_doc.changed);
    std::string copy_bytes, doc_bytes;
    ASSERT_EQ(WriteGradeFileTo(writable, PlanMode::kConverted,
                               from_copy.highest, &copy_bytes),
              1);
    ASSERT_EQ(WriteGradeFileTo(doc, PlanMode::kConverted, from_doc.highest,
                               &doc_bytes),
              1);
    EXPECT_EQ(copy_bytes, doc_bytes);

    // `copy` was taken before `doc` was normalised: it still has every
    // point as loaded.
    LoadedDoc fresh(text);
    ASSERT_EQ(copy.doc().lines.size(), fresh.doc.lines.size());
    for (std::size_t l = 0; l < fresh.doc.lines.size(); ++l) {
      const QRVPointList& want = *fresh.doc.lines[l];
      const QRVPointList& got = *copy.doc().lines[l];
      ASSERT_EQ(got.points.size(), want.points.size());
      EXPECT_EQ(got.closure, want.closure);
      EXPECT_EQ(got.line_type, want.line_type);
      for (std::size_t i = 0; i < want.points.size(); ++i) {
        EXPECT_EQ(got.points[i]->IsGraded(), want.points[i]->IsGraded());
        EXPECT_STREQ(got.points[i]->attribute, want.points[i]->attribute);
        EXPECT_EQ(got.points[i]->number, want.points[i]->number);
        EXPECT_EQ(got.points[i]->aux, want.points[i]->aux);
      }
    }
  }
}

}  // namespace
}  // namespace tolvan::render
