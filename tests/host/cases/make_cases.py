#!/usr/bin/env python3
"""Writes the host program's cases (manifest.txt names them): small grade
files and the files and reports a run must give. The expected files are
worked out by hand (see the comments), not by running the converter. Run
from this folder; the files are checked in.

The host copies each input to "in.grd" in a fresh current directory and
writes "out.grd" there, so the paths in the expected reports are those names.
"""


import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "fixtures"))
from grade_records import (TERMINATOR, growth, header, names,  # noqa: E402
                           point, size_table)


def write(name, lines, line_end="\n"):
    with open(name, "w", newline="") as f:
        f.write("".join(line + line_end for line in lines))


# An open line of type "B": graded P1 (rule 1) at (0, 0), ungraded P2 at
# (500, 0) whose code already holds "N", graded P3 (rule 2) at (1000, 0).
# Two sizes: in size 10 nothing moves; in size 12 P1 grows by (10, 0) and P3
# by (20, 0).
OPEN_LINE = [
    header("HOSTCASE"),
    point(1, 1, "N", 0, 0, "INTER", "B"),
    point(2, -1, "N", 500, 0, "INTER", "B"),
    point(3, 2, "N", 1000, 0, "INTER", "B", closure="OPEN"),
    TERMINATOR,
    size_table(2, 2),
    names("10", "12"),
    growth(1, 1, "10", 0, 0), growth(3, 2, "10", 1000, 0),
    growth(1, 1, "12", 10, 0), growth(3, 2, "12", 1020, 0),
]
write("open_line.grd", OPEN_LINE)
# The same file as a Windows editor saves it: a CR before every LF, which
# belongs to the line end on every platform.
write("open_line_crlf.grd", OPEN_LINE, line_end="\r\n")
# No pass changes the line (no close pairs, P2 lies on a straight run, the
# ends are graded and hold no "S"); the change scan finds the ungraded "N"
# point P2, so the file is written. P2 is promoted: rule numbers become 1, 2,
# 3 in record order. P2's growth is interpolated between P1 and P3: in size
# 10 both neighbours have no growth, so P2 has none, at (500, 0); in size 12
# the transform gives (14, 0) (not 15: the segment's squared length carries
# 0.00001 and the position is truncated), at (514, 0).
write("open_line.out.grd", [
    header("HOSTCASE"),
    point(1, 1, "N", 0, 0, "INTER", "B"),
    point(2, 2, "N", 500, 0, "INTER", "B"),
    point(3, 3, "N", 1000, 0, "INTER", "B", closure="OPEN"),
    TERMINATOR,
    size_table(2, 2),
    names("10", "12"),
    growth(1, 1, "10", 0, 0), growth(2, 2, "10", 500, 0),
    growth(3, 3, "10", 1000, 0),
    growth(1, 1, "12", 10, 0), growth(2, 2, "12", 514, 0),
    growth(3, 3, "12", 1020, 0),
])

# Needs no conversion: an open line of two graded "N" points far apart, two
# sizes, nothing ungraded.
write("clean.grd", [
    header("CLEAN"),
    point(1, 1, "N", 0, 0, "INTER", "A"),
    point(2, 2, "N", 1000, 0, "INTER", "A", closure="OPEN"),
    TERMINATOR,
    size_table(2, 2),
    names("10", "12"),
    growth(1, 1, "10", 0, 0), growth(2, 2, "10", 1000, 0),
    growth(1, 1, "12", 5, 5), growth(2, 2, "12", 1010, 5),
])

# The second point record carries the INTER mark ("INTER" in columns 41 to
# 45, a blank line type): section 2 ends there and the run gives 6 without
# writing anything, although the rest would need conversion.
write("inter_marked.grd", [
    header("MARKED"),
    point(1, 1, "N", 0, 0, "INTER", "A"),
    point(-1, -1, "", 500, 0, "INTER", " "),
    point(2, 2, "N", 1000, 0, "INTER", "A", closure="OPEN"),
    TERMINATOR,
    size_table(1, 2),
    names("10"),
    growth(1, 1, "10", 0, 0), growth(2, 2, "10", 1000, 0),
])

# A header record of 90 characters cannot be read: 5, no report line.
write("bad_header.grd", [
    header("TOOLONG") + "X" * 11,
    point(1, 1, "N", 0, 0, "INTER", "A"),
    TERMINATOR,
    size_table(1, 2),
    names("10"),
    growth(1, 1, "10", 0, 0),
])

write("not_needed.rep", ["CONVERSION NOT NEEDED."])
write("input_not_opened.rep", ["UNABLE TO OPEN FILE [in.grd]."])
write("output_not_opened.rep", ["UNABLE TO OPEN FILE [out.grd]."])
