// The words at the top of a picture, SVG and PDF alike: the title from the
// header texts, the subtitle that says what is drawn and which size is the
// base, and the note that says what the picture is not.
#ifndef TOLVAN_TOOLS_RENDER_HEADINGS_H_
#define TOLVAN_TOOLS_RENDER_HEADINGS_H_

#include <cstddef>
#include <optional>
#include <string>

#include "model/grade_file.h"
#include "render/svg_render.h"

namespace tolvan::render {

// The header texts that are not blank, joined by " / "; "piece" when none
// is. Not escaped.
std::string PictureTitle(const QRVGradeFile& doc);

// "as converted: 2 of 2 sizes, base = 10". `diff` when the nest as loaded is
// drawn under it. Not escaped.
std::string PictureSubtitle(const QRVGradeFile& doc,
                            const RenderOptions& options, bool diff,
                            std::size_t drawn_sizes,
                            std::optional<int> base_size);

// The sentence under the title, if any; empty for none. Not escaped.
std::string PictureNote(const RenderOptions& options, bool diff);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_HEADINGS_H_
