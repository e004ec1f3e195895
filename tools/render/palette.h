// The colours of a picture's sizes: two interleaved ramps, cool (blue to
// violet) for the first, third, fifth, ... size and warm (orange to red)
// for the others, their lightness falling from the smallest size to the
// largest. So neighbouring sizes always differ in hue on the blue-yellow
// axis, which colour-vision deficiencies keep, and the order reads as
// light to dark. Every colour is dark enough for 3:1 against white, and
// none is black, which the base positions take. docs/render.md gives the
// measured distances.
#ifndef TOLVAN_TOOLS_RENDER_PALETTE_H_
#define TOLVAN_TOOLS_RENDER_PALETTE_H_

#include <cstddef>
#include <string>

namespace tolvan::render {

// The CIELAB lightness of the first size, the least the palette reaches,
// and how much it falls from one size to the next at most.
inline constexpr double kPaletteLightest = 58;
inline constexpr double kPaletteDarkest = 26;
inline constexpr double kPaletteLightnessStep = 4.5;

// The colour, "#RRGGBB" in upper case, of the `ordinal`-th (0-based) of
// `count` drawn sizes; `ordinal` must be less than `count`. Different ordinals
// of one count get different colours, for every count up to the 100 sizes a
// file can hold.
std::string SizeColour(std::size_t ordinal, std::size_t count);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PALETTE_H_
