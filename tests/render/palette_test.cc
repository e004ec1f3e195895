// The colours of a picture's sizes.
#include "render/palette.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan::render {
namespace {

bool IsHexColour(const std::string& colour) {
  if (colour.size() != 7 || colour[0] != '#') return false;
  for (std::size_t i = 1; i < colour.size(); ++i) {
    const char c = colour[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

TEST(SizeColourTest, EverySizeOfEveryCountGetsItsOwnColourButBlack) {
  for (std::size_t count = 1; count <= 100; ++count) {
    SCOPED_TRACE(count);
    std::set<std::string> colours;
    for (std::size_t ordinal = 0; ordinal < count; ++ordinal) {
      const std::string colour = SizeColour(ordinal, count);
      EXPECT_TRUE(IsHexColour(colour)) << colour;
      EXPECT_NE(colour, "#000000");
      colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), count);
  }
}

TEST(SizeColourTest, FewSizesTakeOkabeItoInItsOrder) {
  const std::vector<std::string> okabe_ito = {"#E69F00", "#56B4E9", "#009E73",
                                              "#0072B2", "#D55E00", "#CC79A7",
                                              "#F0E442"};
  for (std::size_t count = 1; count <= kDistinctPaletteColours; ++count) {
    for (std::size_t ordinal = 0; ordinal < count; ++ordinal) {
      EXPECT_EQ(SizeColour(ordinal, count), okabe_ito[ordinal])
          << ordinal << " of " << count;
    }
  }
}

TEST(SizeColourTest, ManySizesRunAlongViridisShortOfItsYellowEnd) {
  // The first size is viridis at 0, the last viridis at 0.9.
  for (const std::size_t count :
       {std::size_t{8}, std::size_t{30}, std::size_t{100}}) {
    EXPECT_EQ(SizeColour(0, count), "#440154") << count;
    EXPECT_EQ(SizeColour(count - 1, count), "#BBDF27") << count;
  }
  // In order: viridis grows greener all along, so the sizes read as a
  // progression.
  for (std::size_t count = kDistinctPaletteColours + 1; count <= 100; ++count) {
    for (std::size_t ordinal = 1; ordinal < count; ++ordinal) {
      const int green =
          std::stoi(SizeColour(ordinal, count).substr(3, 2), nullptr, 16);
      const int before =
          std::stoi(SizeColour(ordinal - 1, count).substr(3, 2), nullptr, 16);
      EXPECT_GT(green, before) << ordinal << " of " << count;
    }
  }
}

}  // namespace
}  // namespace tolvan::render
