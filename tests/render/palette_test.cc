// The colours of a picture's sizes, measured: CIEDE2000 distances between
// neighbouring sizes and between any two, under simulated protanopia and
// deuteranopia (Machado, Oliveira and Fernandes 2009, severity 1), and the
// contrast of each line colour against white (WCAG's ratio).
#include "render/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvan::render {
namespace {

using Triple = std::array<double, 3>;
using Matrix = std::array<Triple, 3>;

bool IsHexColour(const std::string& colour) {
  if (colour.size() != 7 || colour[0] != '#') return false;
  for (std::size_t i = 1; i < colour.size(); ++i) {
    const char c = colour[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

double Linear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92
                            : std::pow((encoded + 0.055) / 1.055, 2.4);
}

Triple LinearRgb(const std::string& hex) {
  Triple rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    rgb[i] = Linear(std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0);
  }
  return rgb;
}

Triple Times(const Matrix& m, const Triple& v) {
  Triple out{};
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  }
  return out;
}

// Linear sRGB to CIELAB (D65).
Triple Lab(const Triple& rgb) {
  const Matrix to_xyz = {{{0.4124564, 0.3575761, 0.1804375},
                          {0.2126729, 0.7151522, 0.0721750},
                          {0.0193339, 0.1191920, 0.9503041}}};
  const Triple white = {0.95047, 1.0, 1.08883};
  const Triple xyz = Times(to_xyz, rgb);
  const auto f = [](double t) {
    constexpr double kDelta = 6.0 / 29;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t)
                                        : t / (3 * kDelta * kDelta) + 4.0 / 29;
  };
  const double fx = f(xyz[0] / white[0]);
  const double fy = f(xyz[1] / white[1]);
  const double fz = f(xyz[2] / white[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// CIEDE2000 (Sharma, Wu and Dalal 2005), kL = kC = kH = 1.
double DeltaE2000(const Triple& lab1, const Triple& lab2) {
  const double c1 = std::hypot(lab1[1], lab1[2]);
  const double c2 = std::hypot(lab2[1], lab2[2]);
  const double c_mean7 = std::pow((c1 + c2) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25, 7))));
  const double a1 = (1 + g) * lab1[1];
  const double a2 = (1 + g) * lab2[1];
  const double c1p = std::hypot(a1, lab1[2]);
  const double c2p = std::hypot(a2, lab2[2]);
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) * 180 / std::numbers::pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(lab1[2], a1);
  const double h2 = hue(lab2[2], a2);
  const double dl = lab2[0] - lab1[0];
  const double dc = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dh / 2));
  const double l_mean = (lab1[0] + lab2[0]) / 2;
  const double c_mean = (c1p + c2p) / 2;
  double h_mean = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) <= 180) {
      h_mean = (h1 + h2) / 2;
    } else {
      h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(Radians(h_mean - 30)) +
                   0.24 * std::cos(Radians(2 * h_mean)) +
                   0.32 * std::cos(Radians(3 * h_mean + 6)) -
                   0.20 * std::cos(Radians(4 * h_mean - 63));
  const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
  const double c_mean_7 = std::pow(c_mean, 7);
  const double rc = 2 * std::sqrt(c_mean_7 / (c_mean_7 + std::pow(25, 7)));
  const double sl = 1 + 0.015 * std::pow(l_mean - 50, 2) /
                            std::sqrt(20 + std::pow(l_mean - 50, 2));
  const double sc = 1 + 0.045 * c_mean;
  const double sh = 1 + 0.015 * c_mean * t;
  const double rt = -std::sin(Radians(2 * d_theta)) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) +
                   std::pow(dH / sh, 2) + rt * (dc / sc) * (dH / sh));
}

// Machado et al.'s matrices for full protanopia and deuteranopia, on
// linear RGB.
constexpr Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                 {0.114503, 0.786281, 0.099216},
                                 {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                   {0.280085, 0.672501, 0.047413},
                                   {-0.011820, 0.042940, 0.968881}}};

Triple Seen(const std::string& hex, const Matrix* deficiency) {
  Triple rgb = LinearRgb(hex);
  if (deficiency != nullptr) {
    rgb = Times(*deficiency, rgb);
    for (double& c : rgb) c = std::clamp(c, 0.0, 1.0);
  }
  return Lab(rgb);
}

double ContrastWithWhite(const std::string& hex) {
  const Triple rgb = LinearRgb(hex);
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  return 1.05 / (y + 0.05);
}

struct Figures {
  double neighbours = 1e9;  // Least CIEDE2000 between neighbouring sizes.
  double any_two = 1e9;     // Least between any two sizes.
  double protanopia = 1e9;  // Least between neighbours, simulated.
  double deuteranopia = 1e9;
  double contrast = 1e9;  // Least against white.
};

Figures Measure(std::size_t count) {
  std::vector<std::string> colours;
  for (std::size_t s = 0; s < count; ++s)
    colours.push_back(SizeColour(s, count));
  Figures f;
  for (std::size_t i = 0; i < count; ++i) {
    f.contrast = std::min(f.contrast, ContrastWithWhite(colours[i]));
    for (std::size_t j = i + 1; j < count; ++j) {
      const double d =
          DeltaE2000(Seen(colours[i], nullptr), Seen(colours[j], nullptr));
      f.any_two = std::min(f.any_two, d);
      if (j != i + 1) continue;
      f.neighbours = std::min(f.neighbours, d);
      f.protanopia =
          std::min(f.protanopia, DeltaE2000(Seen(colours[i], &kProtanopia),
                                            Seen(colours[j], &kProtanopia)));
      f.deuteranopia = std::min(f.deuteranopia,
                                DeltaE2000(Seen(colours[i], &kDeuteranopia),
                                           Seen(colours[j], &kDeuteranopia)));
    }
  }
  return f;
}

TEST(DeltaE2000Test, GivesSharmasPublishedDifferences) {
  // Pairs 1, 7, 17 and 25 of the test data of Sharma, Wu and Dalal (2005).
  struct Pair {
    Triple a;
    Triple b;
    double difference;
  };
  const Pair pairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const Pair& p : pairs) {
    EXPECT_NEAR(DeltaE2000(p.a, p.b), p.difference, 1e-4);
    EXPECT_NEAR(DeltaE2000(p.b, p.a), p.difference, 1e-4);
  }
}

TEST(SizeColourTest, MeetsItsMeasuredFiguresUpToTwentySizes) {
  // The least of each figure over every count of 2 to 12 and 13 to 20
  // sizes, as docs/render.md states them (rounded down there).
  Figures up_to_12, up_to_20;
  for (std::size_t count = 2; count <= 20; ++count) {
    SCOPED_TRACE(count);
    const Figures f = Measure(count);
    Figures& range = count <= 12 ? up_to_12 : up_to_20;
    range.neighbours = std::min(range.neighbours, f.neighbours);
    range.any_two = std::min(range.any_two, f.any_two);
    range.protanopia = std::min(range.protanopia, f.protanopia);
    range.deuteranopia = std::min(range.deuteranopia, f.deuteranopia);
    range.contrast = std::min(range.contrast, f.contrast);
    EXPECT_GE(f.neighbours, count <= 12 ? 20 : 12);
    EXPECT_GE(f.any_two, 3);
    EXPECT_GE(f.protanopia, 10);
    EXPECT_GE(f.deuteranopia, 10);
    EXPECT_GE(f.contrast, 3);
  }
  // The figures the documentation gives.
  EXPECT_GE(up_to_12.neighbours, 30);
  EXPECT_GE(up_to_12.any_two, 7);
  EXPECT_GE(up_to_20.neighbours, 28);
  EXPECT_GE(up_to_20.any_two, 3.8);
  EXPECT_GE(std::min(up_to_12.protanopia, up_to_20.protanopia), 34);
  EXPECT_GE(std::min(up_to_12.deuteranopia, up_to_20.deuteranopia), 43);
  EXPECT_GE(std::min(up_to_12.contrast, up_to_20.contrast), 3.4);
  for (const std::size_t count :
       {std::size_t{8}, std::size_t{12}, std::size_t{20}}) {
    const Figures f = Measure(count);
    std::printf(
        "%zu sizes: neighbours %.1f, any two %.1f, protanopia %.1f, "
        "deuteranopia %.1f, contrast %.2f\n",
        count, f.neighbours, f.any_two, f.protanopia, f.deuteranopia,
        f.contrast);
  }
}

TEST(SizeColourTest, LightnessFallsAndHuesAlternateFromSmallestToLargest) {
  for (std::size_t count = 2; count <= 100; ++count) {
    SCOPED_TRACE(count);
    for (std::size_t s = 1; s < count; ++s) {
      const Triple before = Seen(SizeColour(s - 1, count), nullptr);
      const Triple lab = Seen(SizeColour(s, count), nullptr);
      EXPECT_LT(lab[0], before[0] + 0.5) << s;  // Rounding to 8 bits aside.
      // Cool sizes (blue to violet) have b* below 0, warm ones above.
      EXPECT_EQ(lab[2] < 0, s % 2 == 0) << s;
    }
  }
  EXPECT_NEAR(Seen(SizeColour(0, 5), nullptr)[0], kPaletteLightest, 0.5);
  EXPECT_NEAR(Seen(SizeColour(29, 30), nullptr)[0], kPaletteDarkest, 0.5);
}

TEST(SizeColourTest, EverySizeOfEveryCountGetsItsOwnColourButBlack) {
  for (std::size_t count = 1; count <= 100; ++count) {
    SCOPED_TRACE(count);
    std::set<std::string> colours;
    for (std::size_t ordinal = 0; ordinal < count; ++ordinal) {
      const std::string colour = SizeColour(ordinal, count);
      EXPECT_TRUE(IsHexColour(colour)) << colour;
      EXPECT_NE(colour, "#000000");
      EXPECT_GE(ContrastWithWhite(colour), 3) << colour;
      colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), count);
  }
}

}  // namespace
}  // namespace tolvan::render
