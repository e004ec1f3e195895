// The sizes of a piece as a user names them: display names, and the
// --sizes list that picks some of them.
#ifndef TOLVAN_TOOLS_RENDER_SIZE_LIST_H_
#define TOLVAN_TOOLS_RENDER_SIZE_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "model/grade_file.h"

namespace tolvan::render {

// A fixed-column text field (a size name, a header text) without the blanks
// and tabs around it.
std::string_view Unpadded(std::string_view field);

// The name of size `size` (1-based) for display: the size table's name
// without blanks, or "size N" when it is empty.
std::string SizeDisplayName(const QRVGradeFile& doc, int size);

// Reads a --sizes list: comma-separated items, each a size name as the size
// table holds it (leading and trailing blanks aside), or a 1-based size index.
// A name wins over an index of the same spelling; "#3" is always the index 3.
// Repeated sizes are kept once, the first time they appear. Returns false
// with a message in `error` when an item names no size (the message lists
// the sizes the file has); `sizes` is then empty.
bool ParseSizeList(const QRVGradeFile& doc, std::string_view list,
                   std::vector<int>* sizes, std::string* error);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_SIZE_LIST_H_
