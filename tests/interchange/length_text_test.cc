// LengthText against the Decimal it stands in for: every text and digit
// count the same as FileUnit::ToLength(count) gives, for units of every
// kind, counts at the limits and counts drawn at random.
#include "interchange/length_text.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interchange_testing.h"

namespace tolvan::interchange {
namespace {

using interchange_testing::Unit;

TEST(LengthTextTest, WritesWhatTheDecimalWrites) {
  const char* units[] = {"0.1mm",         "1mm",         "1cm",
                         "0.01in",        "0.001in",     "2.5mm",
                         "0.123456789mm", "123456789in", "0.000000001mm"};
  std::vector<std::int64_t> counts = {
      0,
      1,
      -1,
      9,
      10,
      -10,
      99,
      100,
      101,
      1000,
      12345,
      -12345,
      2147483647,
      -2147483648LL,
      4294967295LL,
      -4294967295LL,
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::int64_t>::min() + 1,
      std::numeric_limits<std::int64_t>::min()};
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const int bits = static_cast<int>(random() % 63);
    counts.push_back(static_cast<std::int64_t>(random() >> (63 - bits)) *
                     ((random() & 1) != 0 ? -1 : 1));
  }
  for (const char* text : units) {
    const FileUnit unit = Unit(text);
    for (const int decimals : {0, 2, 4, 9}) {
      const LengthText lengths(unit, decimals);
      for (const std::int64_t count : counts) {
        const Decimal exact = unit.ToLength(count);
        std::string written = "x";
        lengths.Append(count, &written);
        ASSERT_EQ(written, "x" + exact.ToString(decimals))
            << text << " " << count << " " << decimals;
        ASSERT_EQ(lengths.SignificantDigits(count), SignificantDigits(exact))
            << text << " " << count;
      }
    }
  }
}

TEST(LengthTextTest, SafeMagnitudeIsTheLargestCountWithinTheDigits) {
  for (const char* text : {"0.1mm", "1cm", "0.123456789mm", "25in"}) {
    const LengthText lengths(Unit(text), 2);
    for (const int digits : {1, 9, 15, 18}) {
      const std::int64_t safe = lengths.SafeMagnitude(digits);
      for (const std::int64_t count : {safe, -safe, safe / 2}) {
        EXPECT_LE(lengths.SignificantDigits(count), digits) << text << count;
      }
      // One more, times the unit, has more digits than allowed before its
      // trailing zeros go; at least one count just above needs them.
      bool beyond = false;
      for (std::int64_t count = safe + 1; count <= safe + 10; ++count) {
        beyond = beyond || lengths.SignificantDigits(count) > digits;
      }
      EXPECT_TRUE(beyond) << text << " " << digits;
    }
  }
}

TEST(NumberPairsTest, KeepsEachTextOfEachPair) {
  const LengthText lengths(Unit("0.1mm"), 2);
  NumberPairs pairs;
  pairs.Add(lengths, 15, -2);
  pairs.Add("a", "");
  pairs.Add(lengths, 0, 123456);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs.first(0), "1.50");
  EXPECT_EQ(pairs.second(0), "-0.20");
  EXPECT_EQ(pairs.first(1), "a");
  EXPECT_EQ(pairs.second(1), "");
  EXPECT_EQ(pairs.first(2), "0.00");
  EXPECT_EQ(pairs.second(2), "12345.60");
  pairs.clear();
  EXPECT_EQ(pairs.size(), 0u);
}

}  // namespace
}  // namespace tolvan::interchange
