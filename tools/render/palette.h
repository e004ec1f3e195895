// The colours of a picture's sizes: Okabe-Ito's colour-blind-safe palette
// for a few sizes, viridis for many. Black is not among them: the base
// positions are drawn in black. docs/render.md shows both.
#ifndef TOLVAN_TOOLS_RENDER_PALETTE_H_
#define TOLVAN_TOOLS_RENDER_PALETTE_H_

#include <cstddef>
#include <string>

namespace tolvan::render {

// Up to this many sizes take Okabe-Ito's colours, in its order with yellow,
// the weakest on white, last; more sizes take evenly spaced colours of
// viridis from dark blue to green, ordered like the sizes.
inline constexpr std::size_t kDistinctPaletteColours = 7;

// The colour, "#RRGGBB" in upper case, of the `ordinal`-th (0-based) of
// `count` drawn sizes; `ordinal` must be less than `count`. Different ordinals
// of one count get different colours, for every count up to the 100 sizes a
// file can hold.
std::string SizeColour(std::size_t ordinal, std::size_t count);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PALETTE_H_
