#include "render/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tolvan::render {
namespace {

// Okabe-Ito's palette without its black.
constexpr std::array<const char*, kDistinctPaletteColours> kOkabeIto = {
    "#E69F00", "#56B4E9", "#009E73", "#0072B2",
    "#D55E00", "#CC79A7", "#F0E442"};

// Viridis at 0, 0.1, ..., 1.0: perceptually uniform, readable with every
// common colour-vision deficiency, and ordered, so a long run of sizes reads
// as a progression from dark blue to green.
struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 11> kViridis = {{{0x44, 0x01, 0x54},
                                           {0x48, 0x25, 0x76},
                                           {0x41, 0x44, 0x87},
                                           {0x35, 0x60, 0x8D},
                                           {0x2A, 0x78, 0x8E},
                                           {0x21, 0x90, 0x8C},
                                           {0x22, 0xA8, 0x84},
                                           {0x43, 0xBF, 0x71},
                                           {0x7A, 0xD1, 0x51},
                                           {0xBB, 0xDF, 0x27},
                                           {0xFD, 0xE7, 0x25}}};
// The light yellow end of viridis is hard to see on white: stop at 0.9.
constexpr double kViridisEnd = 0.9;

std::string Hex(const Rgb& rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
  return text;
}

}  // namespace

std::string SizeColour(std::size_t ordinal, std::size_t count) {
  if (count <= kOkabeIto.size()) return kOkabeIto[ordinal];
  const double t = kViridisEnd * static_cast<double>(ordinal) /
                   static_cast<double>(count - 1);
  const double scaled = t * static_cast<double>(kViridis.size() - 1);
  const auto low = static_cast<std::size_t>(scaled);
  const std::size_t high = std::min(low + 1, kViridis.size() - 1);
  const double f = scaled - static_cast<double>(low);
  auto mix = [f](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * f));
  };
  return Hex({mix(kViridis[low].r, kViridis[high].r),
              mix(kViridis[low].g, kViridis[high].g),
              mix(kViridis[low].b, kViridis[high].b)});
}

}  // namespace tolvan::render
