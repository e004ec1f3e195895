// Numbers and words as a picture writes them: integers, pixel values with
// one decimal, exact values of the drawing transform, counted nouns and
// wrapped notes.
#ifndef TOLVAN_TOOLS_RENDER_PICTURE_TEXT_H_
#define TOLVAN_TOOLS_RENDER_PICTURE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan::render {

void AppendInt(std::int64_t value, std::string* out);

// A pixel value with one decimal, enough for a screen or a printed A3 page.
void AppendPx(double value, std::string* out);

// A value of the drawing transform or a stroke width in file units: enough
// significant digits that file coordinates up to 2^31 land within a
// hundredth of a pixel.
void AppendExact(double value, std::string* out);

// "1 label", "3 labels".
std::string Plural(std::int64_t count, const char* one, const char* many);

// Words of `text` in lines of at most `width` characters (a longer word has
// a line of its own). Every line but the last keeps its trailing blank, so
// that the lines joined give the text again.
std::vector<std::string> Wrap(std::string_view text, std::size_t width);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_PICTURE_TEXT_H_
