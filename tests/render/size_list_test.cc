// The sizes of a piece as a user names them: display names and the --sizes
// list.
#include "render/size_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/render_fixture.h"
#include "support/doc_builder.h"

namespace tolvan::render {
namespace {

using render_testing::HeaderLine;
using render_testing::kTerminator;
using render_testing::SizeNamesLine;
using render_testing::SizeTableLine;
using testing_support::LoadedDoc;

// A piece without lines whose size table holds `names`.
std::string SizesText(const std::vector<std::string>& names) {
  std::vector<std::string> lines = {
      HeaderLine(), kTerminator,
      SizeTableLine(static_cast<int>(names.size()), 2, false)};
  if (!names.empty()) lines.push_back(SizeNamesLine(names));
  return render_testing::Lines(lines);
}

TEST(ParseSizeListTest, ReadsNamesAndIndices) {
  struct Case {
    const char* name;
    const char* list;
    bool ok;
    std::vector<int> sizes;
  };
  // Sizes "2", "4", "6": names and indices overlap.
  const std::vector<Case> cases = {
      {"name", "4", true, {2}},
      {"name wins over index", "2", true, {1}},
      {"index", "3", true, {3}},
      {"forced index", "#2", true, {2}},
      {"order and blanks kept", " 6 , #1 ", true, {3, 1}},
      {"repeats once", "4,#2,4", true, {2}},
      {"unknown", "8", false, {}},
      {"index zero", "#0", false, {}},
      {"index past the table", "#4", false, {}},
      {"index past the int range", "#99999999999", false, {}},
      {"empty item", "2,,4", false, {}},
      {"empty list", "", false, {}},
      {"not a number", "#x", false, {}},
      {"trailing garbage", "#2x", false, {}},
  };
  LoadedDoc loaded(SizesText({"2", "4", "6"}));
  ASSERT_EQ(loaded.result, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> sizes = {99};
    std::string error;
    EXPECT_EQ(ParseSizeList(loaded.doc, c.list, &sizes, &error), c.ok);
    EXPECT_EQ(sizes, c.sizes);
    if (!c.ok) {
      EXPECT_NE(error.find("(sizes: 2, 4, 6)"), std::string::npos) << error;
    }
  }
}

TEST(ParseSizeListTest, MessageNamesTheItemOrTheEmptyOne) {
  LoadedDoc loaded(SizesText({"S", "M"}));
  ASSERT_EQ(loaded.result, 1);
  std::vector<int> sizes;
  std::string error;
  EXPECT_FALSE(ParseSizeList(loaded.doc, "M, XL", &sizes, &error));
  EXPECT_EQ(error, "no size \"XL\" in this file (sizes: S, M)");
  EXPECT_FALSE(ParseSizeList(loaded.doc, "S,", &sizes, &error));
  EXPECT_EQ(error, "empty item in the size list (sizes: S, M)");
}

TEST(ParseSizeListTest, FileWithoutSizesSaysSo) {
  LoadedDoc loaded(SizesText({}));
  ASSERT_EQ(loaded.result, 1);
  std::vector<int> sizes;
  std::string error;
  EXPECT_FALSE(ParseSizeList(loaded.doc, "1", &sizes, &error));
  EXPECT_EQ(error, "no size \"1\" in this file (the file has no sizes)");
}

TEST(SizeDisplayNameTest, NameWithoutBlanksOrTheIndex) {
  LoadedDoc loaded(SizesText({"38", "", "XL"}));
  ASSERT_EQ(loaded.result, 1);
  EXPECT_EQ(SizeDisplayName(loaded.doc, 1), "38");
  EXPECT_EQ(SizeDisplayName(loaded.doc, 2), "size 2");
  EXPECT_EQ(SizeDisplayName(loaded.doc, 3), "XL");
  // Outside the size table.
  EXPECT_EQ(SizeDisplayName(loaded.doc, 0), "size 0");
  EXPECT_EQ(SizeDisplayName(loaded.doc, 101), "size 101");
}

TEST(UnpaddedTest, DropsBlanksAndTabsAroundTheText) {
  EXPECT_EQ(Unpadded("  a b\t "), "a b");
  EXPECT_EQ(Unpadded("\t \t"), "");
  EXPECT_EQ(Unpadded(""), "");
  EXPECT_EQ(Unpadded("x"), "x");
}

}  // namespace
}  // namespace tolvan::render
