#include "render/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numbers>

namespace tolvan::render {
namespace {

// Hues (CIELAB, degrees) at the first and the last size of each ramp.
constexpr double kCoolFrom = 250;  // Blue.
constexpr double kCoolTo = 320;    // Violet.
constexpr double kWarmFrom = 80;   // Orange.
constexpr double kWarmTo = 20;     // Red.
// The chroma asked for; a colour outside sRGB takes the most it can have.
constexpr double kChroma = 90;

// The D65 white and the matrix from CIE XYZ to linear sRGB.
constexpr std::array<double, 3> kWhite = {0.95047, 1.0, 1.08883};
constexpr double kToRgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                 {-0.9692660, 1.8760108, 0.0415560},
                                 {0.0556434, -0.2040259, 1.0572252}};

std::array<double, 3> LinearRgb(double l, double chroma, double hue) {
  const double radians = hue * std::numbers::pi / 180;
  const double fy = (l + 16) / 116;
  const double fx = fy + chroma * std::cos(radians) / 500;
  const double fz = fy - chroma * std::sin(radians) / 200;
  const auto inverse = [](double t) {
    constexpr double kDelta = 6.0 / 29;
    return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29);
  };
  const double xyz[3] = {kWhite[0] * inverse(fx), kWhite[1] * inverse(fy),
                         kWhite[2] * inverse(fz)};
  std::array<double, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    rgb[i] =
        kToRgb[i][0] * xyz[0] + kToRgb[i][1] * xyz[1] + kToRgb[i][2] * xyz[2];
  }
  return rgb;
}

bool InGamut(const std::array<double, 3>& rgb) {
  return std::all_of(rgb.begin(), rgb.end(),
                     [](double c) { return c >= -1e-9 && c <= 1 + 1e-9; });
}

int Encoded(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  const double v =
      c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(255 * v));
}

// The sRGB colour of lightness `l` and hue `hue` with the most chroma up
// to kChroma.
std::string FromLch(double l, double hue) {
  double low = 0;
  double high = kChroma;
  if (!InGamut(LinearRgb(l, high, hue))) {
    for (int k = 0; k < 40; ++k) {
      const double mid = (low + high) / 2;
      (InGamut(LinearRgb(l, mid, hue)) ? low : high) = mid;
    }
    high = low;
  }
  const std::array<double, 3> rgb = LinearRgb(l, high, hue);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", Encoded(rgb[0]),
                Encoded(rgb[1]), Encoded(rgb[2]));
  return text;
}

}  // namespace

std::string SizeColour(std::size_t ordinal, std::size_t count) {
  const double t =
      count > 1 ? static_cast<double>(ordinal) / static_cast<double>(count - 1)
                : 0;
  const double span = std::min(
      kPaletteLightest - kPaletteDarkest,
      kPaletteLightnessStep * static_cast<double>(count > 1 ? count - 1 : 0));
  const double l = kPaletteLightest - span * t;
  const double hue = ordinal % 2 == 0 ? kCoolFrom + (kCoolTo - kCoolFrom) * t
                                      : kWarmFrom + (kWarmTo - kWarmFrom) * t;
  return FromLch(l, hue);
}

}  // namespace tolvan::render
