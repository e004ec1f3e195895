#!/usr/bin/env python3
"""Writes the grade files of the export tests: small pieces, each showing one
side of the mapping (see the comments). Run from this folder; the files are
checked in. The record builders are those of tests/fixtures."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "fixtures"))
from grade_records import (TERMINATOR, growth, header, names, point,  # noqa
                           size_table)


def write(name, lines):
    with open(name, "w", newline="") as f:
        f.write("\n".join(lines) + "\n")


def growth_groups(sizes, points):
    """Growth records: for each size, every (number, rule, x, y, step) point
    at its base plus its step times the size's distance from `base`."""
    lines = []
    for k, (name, factor) in enumerate(sizes):
        for number, rule, x, y, (sx, sy) in points:
            lines.append(growth(number, rule, name, x + sx * factor,
                                y + sy * factor))
    return lines


# A piece that needs no conversion, described as loaded: a rounded outline of
# blank type closed by its CLOSED record, whose graded points carry the rule
# numbers 1, 2, 2, 3 (the export renumbers them 1 to 4, as the writer
# would); an ungraded point 13 between them is placed by the display rule.
# A grain line "G" with graded ends and an ungraded middle point. Sizes S, M,
# L, M at the base.
outline = [
    (11, 1, "N", 0, 0, (-10, -5)),
    (12, 2, "", 1000, -100, (0, -8)),
    (13, -1, "", 1800, 150, None),
    (14, 2, "", 2100, 1000, (12, 0)),
    (15, 3, "", 1000, 1300, (5, 10)),
]
grain = [
    (21, 4, "", 1000, 200, (2, -3)),
    (22, -1, "", 1050, 600, None),
    (23, 5, "", 1000, 1000, (2, 3)),
]
as_loaded_sizes = [("S", -1), ("M", 0), ("L", 1)]
graded = [(n, r, x, y, s) for n, r, _, x, y, s in outline + grain
          if s is not None]
write("as_loaded.grd", [
    header("AS LOADED", "STYLE 7"),
    *[point(n, r, c, x, y) for n, r, c, x, y, _ in outline],
    point(-1, -1, "", 0, 0, closure="CLOSED"),
    *[point(n, r, c, x, y, "INTER", "G") for n, r, c, x, y, _ in grain[:-1]],
    point(23, 5, "", 1000, 1000, "INTER", "G", closure="OPEN"),
    TERMINATOR,
    size_table(3, numeric=False),
    names(*[s for s, _ in as_loaded_sizes]),
    *growth_groups(as_loaded_sizes, graded),
])

# One size in an alphanumeric table (the one-size extension leaves those
# alone): the export's RUL has one pair a rule.
write("one_size.grd", [
    header("ONE SIZE", "STYLE 8"),
    point(1, 1, "N", 0, 0),
    point(2, 2, "N", 800, 0),
    point(3, 3, "N", 800, 600),
    point(4, 4, "N", 0, 600),
    point(-1, -1, "", 0, 0, closure="CLOSED"),
    TERMINATOR,
    size_table(1, numeric=False),
    names("ONE"),
    growth(1, 1, "ONE", 0, 0), growth(2, 2, "ONE", 800, 0),
    growth(3, 3, "ONE", 800, 600), growth(4, 4, "ONE", 0, 600),
])

# Internal lines: an outline of type "A" (closed by conversion with a copy
# of its first point), an internal line "I" with ungraded points between
# graded ends, a closed cut-out "C" inside (smaller: not the boundary), and a
# grain line "G" with an ungraded middle point. No size is at the base
# positions (each point's base lies between sizes 36 and 38), so the export
# needs --sample-size.
inner_sizes = [("34", -2), ("36", -1), ("38", 1), ("40", 2)]
outline_a = [(1, 1, "N", 0, 0, (-3, -2)), (2, -1, "", 1500, -80, None),
             (3, 2, "N", 3000, 0, (6, -2)), (4, 3, "N", 3000, 4000, (6, 9)),
             (5, 4, "N", 0, 4000, (-3, 9))]
internal = [(6, 5, "", 500, 500, (1, 1)), (7, -1, "", 1000, 700, None),
            (8, -1, "", 1500, 750, None), (9, 6, "", 2000, 500, (2, 1))]
cutout = [(10, 7, "N", 1000, 2000, (1, 4)), (11, 8, "N", 1400, 2000, (2, 4)),
          (12, 9, "N", 1400, 2400, (2, 5))]
grain_g = [(13, 10, "", 1500, 1000, (1, 2)), (14, -1, "", 1500, 2000, None),
           (15, 11, "", 1500, 3500, (1, 7))]
lines = []
for pts, typ, end in ((outline_a, "A", "CLOSED"), (internal, "I", "OPEN"),
                      (cutout, "C", "CLOSED"), (grain_g, "G", "OPEN")):
    for i, (n, r, c, x, y, _) in enumerate(pts):
        last = i + 1 == len(pts)
        lines.append(point(n, r, c, x, y, "INTER", typ,
                           closure=end if last and end == "OPEN" else "NO"))
    if end == "CLOSED":
        lines.append(point(-1, -1, "", pts[0][3], pts[0][4], "INTER", typ,
                           closure="CLOSED"))
graded = [(n, r, x, y, s) for n, r, _, x, y, s in
          outline_a + internal + cutout + grain_g if s is not None]
write("internal_lines.grd", [
    header("LINING", "STYLE 9"),
    *lines,
    TERMINATOR,
    size_table(4),
    names(*[s for s, _ in inner_sizes]),
    *growth_groups(inner_sizes, graded),
])

# Texts outside printable ASCII (Latin-1 bytes and a tab) in both header
# texts and a size name, size names with blanks, a comma and a repeat.
odd = [(1, 1, "N", 0, 0, (0, 0)), (2, 2, "N", 900, 0, (4, 0)),
       (3, 3, "N", 900, 900, (4, 4)), (4, 4, "N", 0, 900, (0, 4))]
odd_sizes = [("A B", 0), ("C,D", 1), ("\xe9t\xe9", 2), ("A B", 3)]
raw = [
    header("J\xfcPE\tX", "\xa7 STYLE"),
    *[point(n, r, c, x, y) for n, r, c, x, y, _ in odd],
    point(-1, -1, "", 0, 0, closure="CLOSED"),
    TERMINATOR,
    size_table(4, numeric=False),
    names(*[s for s, _ in odd_sizes]),
    *growth_groups(odd_sizes, [(n, r, x, y, s) for n, r, _, x, y, s in odd]),
]
with open("odd_texts.grd", "w", newline="", encoding="latin-1") as f:
    f.write("\n".join(raw) + "\n")
