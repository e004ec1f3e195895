/*
 * Checks the length that one count in a file stands for: parsing it from text, turning counts into
 * lengths and lengths back into counts. Lengths are compared as decimal texts or by their rounding
 * error, so a result that is merely close fails. Going from count to length is exact, while the
 * way back may round, and the round-trip test ties the two together.
 */
#include "interchange/units.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/interchange_testing.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::D;
using interchange_testing::ExpectRounded;
using interchange_testing::Unit;

TEST(FileUnitTest, ParsesLengthsOfOneUnit) {
  struct Case {
    std::string text;
    LengthSystem system;
    std::string length;  // One unit in mm or in.
    std::string shortest;
  };
  // The length is held in the base unit of its system, so 2.54cm is 25.4 (mm), while ToString()
  // gives back the unit that was written. Blanks around the text, capitals and trailing zeros do
  // not survive: " 0.50 MM " becomes 0.5mm.
  const std::vector<Case> cases = {
      {"0.1mm", LengthSystem::kMetric, "0.1", "0.1mm"},
      {"1mm", LengthSystem::kMetric, "1", "1mm"},
      {"1cm", LengthSystem::kMetric, "10", "1cm"},
      {"2.54cm", LengthSystem::kMetric, "25.4", "2.54cm"},
      {"0.01in", LengthSystem::kEnglish, "0.01", "0.01in"},
      {"0.001in", LengthSystem::kEnglish, "0.001", "0.001in"},
      {" 0.50 MM ", LengthSystem::kMetric, "0.5", "0.5mm"},
      {"1 In", LengthSystem::kEnglish, "1", "1in"},
      {"0.123456789mm", LengthSystem::kMetric, "0.123456789", "0.123456789mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FileUnit unit = Unit(c.text);
    EXPECT_EQ(unit.system(), c.system);
    EXPECT_EQ(unit.length().ToString(), c.length);
    EXPECT_EQ(unit.ToString(), c.shortest);
  }
}

TEST(FileUnitTest, RefusesWithAClearMessage) {
  struct Case {
    std::string text;
    std::string message;  // A part of it.
  };
  // 0.1234567891 has ten significant digits, one too many. 1e-40 has a single one and is refused
  // for its decimals alone, so the two limits are tested apart.
  const std::vector<Case> cases = {
      {"", "no unit length given: write a number and a unit, e.g. 0.1mm"},
      {"  ", "no unit length given"},
      {"mm", "'mm' has no number"},
      {"0.1", "'0.1' has no unit: write mm, cm or in after the number"},
      {"-1mm", "'-1mm': the length of a file unit must be positive"},
      {"0mm", "'0mm': the length of a file unit must be positive"},
      {"1 furlong",
       "'1 furlong': unknown unit 'furlong'; the units are mm, "
       "cm and in"},
      {"1.2.3mm", "is not a number"},
      {"0x10mm", "hexadecimal"},
      {"0.1234567891mm", "at most 9 significant digits"},
      {"1e-40in", "more than 30 decimals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(FileUnit::Parse(c.text, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(FileUnitTest, CountsBecomeExactLengths) {
  struct Case {
    std::string unit;
    std::int64_t count;
    std::string length;
  };
  // The largest and smallest 64-bit counts need 19 digits and more, beyond what a double holds, so
  // these two rows fail if the product is not computed exactly.
  const std::vector<Case> cases = {
      {"0.1mm", 12345, "1234.5"},
      {"0.001in", 7, "0.007"},
      {"0.01in", -250, "-2.5"},
      {"1cm", 3, "30"},
      {"0.1mm", -5, "-0.5"},
      {"0.1mm", 0, "0"},
      {"0.01in", std::numeric_limits<std::int64_t>::max(),
       "92233720368547758.07"},
      {"0.123456789mm", std::numeric_limits<std::int64_t>::min(),
       "-1138687895422480280.570560512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit + " x " + std::to_string(c.count));
    EXPECT_EQ(Unit(c.unit).ToLength(c.count).ToString(), c.length);
  }
}

TEST(FileUnitTest, LengthsBecomeCountsRoundedHalfAwayFromZero) {
  struct Case {
    std::string unit;
    std::string length;
    LengthSystem system;
    std::int64_t count;
    double error;  // In units: the exact count less the rounded one.
  };
  // 1234.55 mm is 12345.5 units of 0.1mm and rounds away from zero to 12346, which leaves 12345.5
  // - 12346 = -0.5. Where the systems differ, the length is converted first: -0.0125 in is -0.3175
  // mm, or -3.175 units, giving -3 and -0.175.
  const std::vector<Case> cases = {
      {"0.1mm", "1234.5", LengthSystem::kMetric, 12345, 0.0},
      {"0.1mm", "1234.55", LengthSystem::kMetric, 12346, -0.5},
      {"0.1mm", "-1234.55", LengthSystem::kMetric, -12346, 0.5},
      {"0.1mm", "1234.54", LengthSystem::kMetric, 12345, 0.4},
      {"0.1mm", "-1234.54", LengthSystem::kMetric, -12345, -0.4},
      {"0.1mm", "1", LengthSystem::kEnglish, 254, 0.0},
      {"0.1mm", "-0.0125", LengthSystem::kEnglish, -3, -0.175},
      {"0.001in", "25.4", LengthSystem::kMetric, 1000, 0.0},
      {"0.001in", "1", LengthSystem::kMetric, 39, 1000.0 / 25.4 - 39},
      {"0.01in", "0.005", LengthSystem::kEnglish, 1, -0.5},
      {"1cm", "15", LengthSystem::kMetric, 2, -0.5},
      {"1cm", "-15", LengthSystem::kMetric, -2, 0.5},
      {"1mm", "0.0000001", LengthSystem::kMetric, 0, 1e-7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit + " from " + c.length);
    std::string error;
    // `error` is taken by reference, so ExpectRounded() sees what ToCount() wrote whichever
    // argument is evaluated first.
    ExpectRounded(Unit(c.unit).ToCount(D(c.length), c.system, &error), error,
                  c.count, c.error);
  }
  std::string error;
  // 1e20 units are beyond the 64-bit limit of about 9.2e18.
  EXPECT_FALSE(Unit("1mm").ToCount(D("1e20"), LengthSystem::kMetric, &error));
  EXPECT_NE(error.find("too large for 64 bits"), std::string::npos) << error;
}

TEST(FileUnitTest, EveryCountComesBackFromItsLength) {
  for (const char* text :
       {"0.1mm", "1mm", "1cm", "0.01in", "0.001in", "0.3mm", "0.123456789in"}) {
    const FileUnit unit = Unit(text);
    for (const std::int64_t count :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1},
          std::int64_t{12345}, std::int64_t{-2147483648},
          std::int64_t{2147483647}}) {
      SCOPED_TRACE(std::string(text) + " x " + std::to_string(count));
      // The length is passed with the unit's own system, so no inch conversion comes in and the
      // count must return without any rounding, even for 0.3mm or nine digits.
      const std::optional<RoundedCount> back =
          unit.ToCount(unit.ToLength(count), unit.system());
      ASSERT_TRUE(back);
      EXPECT_EQ(back->value, count);
      EXPECT_TRUE(back->exact);
    }
  }
}

TEST(LengthSystemTest, NamesAndDecimals) {
  EXPECT_EQ(LengthSystemName(LengthSystem::kMetric), "METRIC");
  EXPECT_EQ(LengthSystemName(LengthSystem::kEnglish), "ENGLISH");
  EXPECT_EQ(ParseLengthSystem(" metric "), LengthSystem::kMetric);
  EXPECT_EQ(ParseLengthSystem("English"), LengthSystem::kEnglish);
  // A unit is not the name of a system: MM is refused here although FileUnit::Parse() takes it.
  EXPECT_EQ(ParseLengthSystem("MM"), std::nullopt);
  EXPECT_EQ(MinimumDecimals(LengthSystem::kMetric), 2);
  EXPECT_EQ(MinimumDecimals(LengthSystem::kEnglish), 4);
}

}  // namespace
}  // namespace tolvan::interchange
