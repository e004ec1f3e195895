#include "render/scale.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/units.h"

namespace tolvan::render {
namespace {

TEST(ChooseScaleStepTest, TakesTheLongestNiceLengthWithinTheLimit) {
  struct Case {
    const char* unit;  // "" for file units.
    double limit;      // In file units.
    double units;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"", 255, 200, "200 file units"},
      {"", 200, 200, "200 file units"},
      {"", 199.9, 100, "100 file units"},
      {"", 7, 5, "5 file units"},
      {"", 1.5, 1, "1 file unit"},
      // Never less than one file unit.
      {"", 0.2, 1, "1 file unit"},
      {"", 3e9, 2e9, "2000000000 file units"},
      {"0.1mm", 2550, 2000, "200 mm"},
      {"0.1mm", 3, 2, "0.2 mm"},
      {"1cm", 26, 20, "200 mm"},
      {"0.01in", 255, 200, "2 in"},
      {"0.001in", 30, 20, "0.02 in"},
      // A millimetre of unit 0.3 mm is 3.33 units: 10 mm is 33.3 units.
      {"0.3mm", 40, 100.0 / 3, "10 mm"},
      // Down to a thousandth of a millimetre.
      {"1mm", 0.0001, 0.001, "0.001 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.limit));
    std::optional<interchange::FileUnit> unit;
    if (*c.unit != '\0') {
      std::string error;
      unit = interchange::FileUnit::Parse(c.unit, &error);
      ASSERT_TRUE(unit) << error;
    }
    const ScaleStep step = ChooseScaleStep(c.limit, unit ? &*unit : nullptr);
    EXPECT_NEAR(step.units, c.units, c.units * 1e-9);
    EXPECT_EQ(step.text, c.text);
  }
}

}  // namespace
}  // namespace tolvan::render
