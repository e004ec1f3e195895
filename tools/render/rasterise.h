// Turning an SVG file into a PNG with rsvg-convert (Debian's librsvg2-bin),
// run as a child process.
#ifndef TOLVAN_TOOLS_RENDER_RASTERISE_H_
#define TOLVAN_TOOLS_RENDER_RASTERISE_H_

#include <string>

#include "output/replace_file.h"

namespace tolvan::render {

inline constexpr char kRasteriser[] = "rsvg-convert";

// Writes `png_path` from `svg_path` at the SVG's own size in pixels, through
// a ReplaceFile: the rasteriser writes a temporary file beside `png_path`
// (as its standard output), which replaces `png_path` only when the
// rasteriser succeeded, so a failed or killed rasteriser leaves an existing
// PNG as it was and no temporary file behind. Returns true when the
// rasteriser ran and succeeded and the PNG is in place; otherwise false with
// a message in `error` (one that names the package to install when the
// program is missing). `program` replaces rsvg-convert, for tests.
bool RasteriseSvg(const std::string& svg_path, const std::string& png_path,
                  std::string* error, const std::string& program = kRasteriser);

// The same into `png`, which the caller opened for the PNG's path; it is
// committed when the rasteriser succeeded and discarded otherwise.
bool RasteriseSvgInto(const std::string& svg_path, ReplaceFile* png,
                      std::string* error,
                      const std::string& program = kRasteriser);

// `svg_path` with its extension replaced by ".png" (".png" appended when it
// has none).
std::string PngPathFor(const std::string& svg_path);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_RASTERISE_H_
