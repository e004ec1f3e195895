#include "normalise/changes.h"

#include <array>

namespace tolvan {
namespace {

constexpr std::array<PassChange, 6> kChanges = {{
    {"size_added", [](const NormaliseStats& s) { return s.size_added ? 1 : 0; },
     true, "size 2", "size 2", "added", "add", "a second size", "a second size",
     ""},
    {"points_removed", [](const NormaliseStats& s) { return s.points_removed; },
     false, "point", "points", "removed", "remove", "near-duplicate point",
     "near-duplicate points", ""},
    {"lines_rotated", [](const NormaliseStats& s) { return s.lines_rotated; },
     false, "line", "lines", "rotated", "rotate", "closed line to start",
     "closed lines to start", " at a corner"},
    {"end_marks_cleared",
     [](const NormaliseStats& s) { return s.end_marks_cleared; }, false,
     "end mark", "end marks", "cleared", "clear", "\"S\" on a line end",
     "\"S\" marks on line ends", ""},
    {"lines_closed", [](const NormaliseStats& s) { return s.lines_closed; },
     false, "line", "lines", "closed", "close", "line", "lines",
     " with a copy of the first point"},
    {"corners_marked", [](const NormaliseStats& s) { return s.corners_marked; },
     false, "corner", "corners", "marked", "mark", "corner", "corners",
     " with \"N\""},
}};

}  // namespace

std::span<const PassChange> PassChanges() { return kChanges; }

std::string ChangeMade(const PassChange& change, int count) {
  if (change.once) return ChangeHeading(change);
  return std::to_string(count) + " " + (count == 1 ? change.one : change.many) +
         " " + change.done;
}

std::string ChangeHeading(const PassChange& change) {
  return std::string(change.many) + " " + change.done;
}

std::string ChangeToMake(const PassChange& change, int count) {
  std::string text = std::string(change.verb) + " ";
  if (!change.once) text += std::to_string(count) + " ";
  return text + (count == 1 ? change.thing : change.things) + change.tail;
}

}  // namespace tolvan
