#include "interchange/decimal.h"

#include <clocale>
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

struct ParseCase {
  std::string text;
  std::string shortest;  // The value's shortest exact text.
};

TEST(DecimalTest, ParsesNumberTextsExactly) {
  const std::vector<ParseCase> cases = {
      {"0", "0"},
      {"-0", "0"},
      {"+0.000", "0"},
      {"12", "12"},
      {"12.50", "12.5"},
      {" 1.25 ", "1.25"},
      {"\t-3.5\t", "-3.5"},
      {"5.", "5"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"000123.4500", "123.45"},
      {"1e3", "1000"},
      {"1.5E-2", "0.015"},
      {"-2.5e+1", "-25"},
      {"1e+20", "100000000000000000000"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"0e999999999999", "0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"0.000000000000000000000000000001", "0.000000000000000000000000000001"},
      {"1234567890.12345678901234567890", "1234567890.1234567890123456789"},
      {"100000000000000000000000000000e-30", "0.1"},
      // Around the one-pass reading of plain texts of up to 18 digits.
      {"+1.50", "1.5"},
      {"1200", "1200"},
      {"-0.0", "0"},
      {"123456789012345678", "123456789012345678"},
      {"-12345678.9012345678", "-12345678.9012345678"},
      {"1234567890123456789", "1234567890123456789"},
      {"-99999999.9999999999", "-99999999.9999999999"},
      {"18446744073709551616", "18446744073709551616"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<Decimal> value = Decimal::Parse(c.text, &error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(value->ToString(), c.shortest);
    EXPECT_TRUE(Decimal::IsNumberText(c.text));
    // The shortest text reads back as the same value.
    EXPECT_EQ(Decimal::Parse(value->ToString()), value);
  }
}

struct RefusalCase {
  std::string text;
  std::string reason;  // A part of the message.
  bool number_text;    // Whether the syntax alone is right.
};

TEST(DecimalTest, RefusesWhatIsNoNumberOrCannotBeHeld) {
  const std::vector<RefusalCase> cases = {
      {"", "empty", false},
      {"   ", "only blanks", false},
      {"1 2", "a blank inside", false},
      {"- 1", "no digits", false},
      {"0x1A", "hexadecimal", false},
      {"-0X10", "hexadecimal", false},
      {"inf", "not a finite number", false},
      {"-Infinity", "not a finite number", false},
      {"NaN", "not a finite number", false},
      {"1,5", "',' where the decimal point belongs", false},
      {"1.2.3", "'.' at character 4", false},
      {"12abc", "'a' at character 3", false},
      {"abc", "no digits", false},
      {"-", "no digits", false},
      {".", "no digits", false},
      {"++1", "no digits", false},
      {"1e", "exponent has no digits", false},
      {"1e+", "exponent has no digits", false},
      {"1e5.5", "'.' at character 4", false},
      {"1\x01", "'\\x01' at character 2", false},
      {"1234567890123456789012345678901", "more than 30 significant digits",
       true},
      {"0.1000000000000000055511151231257827", "more than 30 significant",
       true},
      {"1e-31", "more than 30 decimals", true},
      {"1e30", "too large to be held exactly", true},
      {"1e999999999999", "too large", true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(Decimal::Parse(c.text, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(Decimal::IsNumberText(c.text), c.number_text);
  }
}

TEST(DecimalTest, MessagesQuoteLongTextsShortly) {
  std::string error;
  EXPECT_FALSE(Decimal::Parse(std::string(100000, '1') + "x", &error));
  EXPECT_LT(error.size(), 200u) << error;
}

TEST(DecimalTest, AddsExactly) {
  struct Case {
    std::string a, b, sum;
  };
  const std::vector<Case> cases = {
      {"0.1", "0.2", "0.3"},
      {"1.25", "-1.25", "0"},
      {"-0.005", "0.001", "-0.004"},
      {"1234.5", "0.05", "1234.55"},
      {"99999999999999999999999999999", "1", "100000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " + " + c.b);
    const std::optional<Decimal> sum = D(c.a).Plus(D(c.b));
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->ToString(), c.sum);
    EXPECT_EQ(sum->Minus(D(c.b)), D(c.a));
  }
  // A sum of more than 30 digits is refused, not rounded.
  EXPECT_FALSE(D("1e29").Plus(D("0.1")));
  EXPECT_FALSE(D("999999999999999999999999999999").Plus(D("1")));
}

TEST(DecimalTest, MultipliesByRatiosExactly) {
  struct Case {
    std::string value;
    Ratio factor;
    std::string product;
  };
  const std::vector<Case> cases = {
      {"0.1", {12345, 1}, "1234.5"},
      {"0.001", {7, 1}, "0.007"},
      {"1", {254, 10}, "25.4"},
      {"-0.0125", {254, 10}, "-0.3175"},
      {"1.5", {1, 8}, "0.1875"},
      {"-2", {1, -4}, "0.5"},
      {"3", {-1, 3}, "-1"},
      {"0", {1, 3}, "0"},
      {"25.4", {10, 254}, "1"},
      {"1",
       {std::numeric_limits<std::int64_t>::min(), 1},
       "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " * " + std::to_string(c.factor.numerator) + "/" +
                 std::to_string(c.factor.denominator));
    std::string error;
    const std::optional<Decimal> product = D(c.value).Times(c.factor, &error);
    ASSERT_TRUE(product) << error;
    EXPECT_EQ(product->ToString(), c.product);
  }
  std::string error;
  EXPECT_FALSE(D("0.5").Times({1, 3}, &error));
  EXPECT_NE(error.find("no finite decimal"), std::string::npos) << error;
  EXPECT_FALSE(D("1").Times({10, 254}, &error));
  EXPECT_FALSE(D("1").Times({1, 0}, &error));
  EXPECT_NE(error.find("zero denominator"), std::string::npos) << error;
  EXPECT_FALSE(D("1e-29").Times({1, 1024}, &error));
  EXPECT_NE(error.find("too many digits"), std::string::npos) << error;
}

TEST(DecimalTest, RoundsHalfAwayFromZeroWithTheError) {
  struct Case {
    std::string value;
    std::string divisor;
    Ratio factor;
    std::int64_t rounded;
    double error;  // Exact value less the rounded one.
  };
  const std::vector<Case> cases = {
      {"2.5", "1", {1, 1}, 3, -0.5},
      {"-2.5", "1", {1, 1}, -3, 0.5},
      {"2.4", "1", {1, 1}, 2, 0.4},
      {"-2.4", "1", {1, 1}, -2, -0.4},
      {"2.6", "1", {1, 1}, 3, -0.4},
      {"-2.6", "1", {1, 1}, -3, 0.4},
      {"0.05", "0.1", {1, 1}, 1, -0.5},
      {"-0.05", "0.1", {1, 1}, -1, 0.5},
      {"1234.5", "0.1", {1, 1}, 12345, 0.0},
      {"-7", "-2", {1, 1}, 4, -0.5},
      {"25.4", "0.001", {10, 254}, 1000, 0.0},
      {"1", "0.001", {10, 254}, 39, 1000.0 / 25.4 - 39},
      {"1", "0.1", {254, 10}, 254, 0.0},
      {"0.0000001", "1", {1, 1}, 0, 1e-7},
      {"9223372036854775807", "1", {1, 1}, 9223372036854775807, 0.0},
      // Lengths with no more decimals than a unit of a power of ten.
      {"-1234.5", "0.1", {1, 1}, -12345, 0.0},
      {"12", "0.001", {1, 1}, 12000, 0.0},
      {"922337203685477580.7", "0.1", {1, 1}, 9223372036854775807, 0.0},
      {"0.5", "1", {1, 1}, 1, -0.5},
      {"3", "10", {1, 1}, 0, 0.3},
      {"1", "0.000000000000000001", {1, 1}, 1000000000000000000, 0.0},
      {"0.001", "0.0000000000000000001", {1, 1}, 10000000000000000, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " / " + c.divisor);
    std::string error;
    const std::optional<RoundedInteger> rounded =
        D(c.value).DivideRounded(D(c.divisor), c.factor, &error);
    ExpectRounded(rounded, error, c.rounded, c.error);
  }
  std::string error;
  EXPECT_FALSE(D("1").DivideRounded(Decimal(), {1, 1}, &error));
  EXPECT_NE(error.find("division by zero"), std::string::npos) << error;
  EXPECT_FALSE(D("1").DivideRounded(D("1"), {1, 0}, &error));
  EXPECT_FALSE(D("9223372036854775808").DivideRounded(D("1"), {1, 1}, &error));
  EXPECT_NE(error.find("too large for 64 bits"), std::string::npos) << error;
  EXPECT_FALSE(D("922337203685477580.8").DivideRounded(D("0.1"), {1, 1}));
  EXPECT_FALSE(D("10").DivideRounded(D("0.000000000000000001"), {1, 1}));
}

TEST(DecimalTest, FormatsWithAMinimumOfDecimalsAndNeverMinusZero) {
  struct Case {
    std::string value;
    int min_decimals;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"0", 2, "0.00"},      {"-0.000", 2, "0.00"}, {"-1.5", 2, "-1.50"},
      {"1.125", 2, "1.125"}, {"12", 4, "12.0000"},  {"-0.0001", 2, "-0.0001"},
      {"0.5", 0, "0.5"},     {"-0.5", 0, "-0.5"},   {"100", 0, "100"},
      {"7", -3, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(D(c.value).ToString(c.min_decimals), c.text);
  }
  // A sum that comes to zero has no sign either.
  EXPECT_EQ(D("-0.25").Plus(D("0.25"))->ToString(2), "0.00");
}

TEST(DecimalTest, IsIndependentOfTheCLocale) {
  // A locale whose decimal point is ',' would show in any formatting that
  // went through the C library's number conversions.
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "nl_NL"}) {
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::localeconv()->decimal_point[0] == ',') {
      comma = true;
      break;
    }
  }
  if (!comma) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  }
  EXPECT_EQ(D("-1234.5").ToString(2), "-1234.50");
  EXPECT_EQ(D(" 0.25 ").ToString(), "0.25");
  std::setlocale(LC_ALL, "C");
}

TEST(DecimalTest, OrdersByValue) {
  const std::vector<std::string> ascending = {
      "-1e29",     "-2",  "-1.5",
      "-0.000001", "0",   "0.000000000000000000000000000001",
      "0.1",       "1.5", "1.50001",
      "2",         "1e29"};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      SCOPED_TRACE(ascending[i] + " vs " + ascending[j]);
      EXPECT_EQ(D(ascending[i]) <=> D(ascending[j]), i <=> j);
    }
  }
  EXPECT_EQ(D("0.1"), D("0.10"));
  EXPECT_EQ(D("-0"), Decimal());
}

TEST(DecimalTest, ReadsWholeNumbersStrictly) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> value;
  };
  const std::vector<Case> cases = {
      {"12", 12},
      {" -7 ", -7},
      {"+3", 3},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
      {"1 2", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(ParseInteger(c.text, &error), c.value);
    EXPECT_EQ(error.empty(), c.value.has_value()) << error;
  }
}

}  // namespace
}  // namespace tolvan::interchange
