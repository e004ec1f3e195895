#include "render/headings.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "normalise/changes.h"
#include "render/picture_text.h"
#include "render/size_list.h"

namespace tolvan::render {
namespace {

// What the passes changed, as a phrase: "remove 1 near-duplicate point and
// mark 2 corners"; empty when they changed nothing.
std::string PassChangesPhrase(const NormaliseStats& passes) {
  std::vector<std::string> parts;
  for (const PassChange& change : PassChanges()) {
    const int count = change.count(passes);
    if (count > 0) parts.push_back(ChangeToMake(change, count));
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string PictureTitle(const QRVGradeFile& doc) {
  std::string title;
  for (const char* text :
       {doc.header_text1, doc.header_text2, doc.header_text3}) {
    const std::string_view trimmed = Unpadded(text);
    if (trimmed.empty()) continue;
    if (!title.empty()) title += " / ";
    title += trimmed;
  }
  if (title.empty()) title = "piece";
  return title;
}

std::string PictureSubtitle(const QRVGradeFile& doc,
                            const RenderOptions& options, bool diff,
                            std::size_t drawn_sizes,
                            std::optional<int> base_size) {
  std::string subtitle;
  switch (options.stage) {
    case Stage::kConverted:
      subtitle = diff ? "as converted (colours) over as loaded (grey)"
                      : "as converted";
      break;
    case Stage::kLoaded:
      subtitle = "as loaded, before conversion";
      break;
    case Stage::kAsIs:
      subtitle = "as loaded, the file as it is";
      break;
  }
  subtitle += ": " + std::to_string(drawn_sizes) + " of " +
              std::to_string(std::max(doc.size_count, 0)) + " sizes, ";
  subtitle += base_size ? "base = " + SizeDisplayName(doc, *base_size)
                        : std::string("no size at the base positions");
  return subtitle;
}

std::string PictureNote(const RenderOptions& options, bool diff) {
  if (options.stage == Stage::kAsIs) {
    std::string note =
        "The file needs no conversion: it is drawn as it is, with its own "
        "numbers.";
    const std::string changes = PassChangesPhrase(options.passes);
    if (!changes.empty()) {
      note +=
          " Converted for another reason, the passes would " + changes + ".";
    }
    return note;
  }
  if (diff && !options.needs_conversion) {
    return "The file needs no conversion and is not written: the colours "
           "show what converting it for another reason would change.";
  }
  return "";
}

}  // namespace tolvan::render
