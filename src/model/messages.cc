#include "model/messages.h"

namespace tolvan {

std::string MsgCannotOpen(std::string_view path) {
  std::string text = "UNABLE TO OPEN FILE [";
  text.append(path);
  text.append("].\n");
  return text;
}

std::string MsgCannotWrite(std::string_view path) {
  std::string text = "UNABLE TO WRITE FILE [";
  text.append(path);
  text.append("].\n");
  return text;
}

std::string MsgCannotReadSection(int section, long long line) {
  return "UNABLE TO READ SECTION " + std::to_string(section) + " - LINE " +
         std::to_string(line) + ".\n";
}

}  // namespace tolvan
