#!/usr/bin/env python3
"""Writes a graded piece in three sizes with ezdxf, as a nest or as one DXF
per size, with each size placed where a writer might put it, and works out
here, independently of the import, what `--align` must make of it.

Usage: import_align_ezdxf.py KIND PLACEMENT OUT_DIR
  KIND       nest | per-size
  PLACEMENT  graded   (the sizes as graded, one on another)
             apart    (each size moved by its own offset, far apart)
             own-box  (each size moved so that its boundary's bounding box
                       has its lower-left corner at (5, 5))

Writes into OUT_DIR:
  *.dxf            the files to import (inputs.txt lists them in order)
  options.txt      the import's options, "KEY VALUE" a line
  modes.txt        the --align values to try, one a line
  expected_N.txt   the grade file of the Nth mode as import_testing's Dump
                   shows it
  warning.txt      what the import must warn of without --align: "apart",
                   "corner" or nothing

Every size of the piece is the sample size plus its grading, moved as a
whole by the placement; so a reference of the boundary (its first vertex,
its bounding box's lower-left corner, its area centroid, a vertex picked
near a point) moved onto the sample size's gives back the grading relative
to that reference whatever the placement. The script checks that of its own
expectations, in exact fractions, before it writes them.
"""
import os
import sys
from decimal import Decimal
from fractions import Fraction

import ezdxf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from import_ezdxf import expected_from_sizes, read_back, unit_of  # noqa: E402

SIZES = ["S", "M", "L"]
SAMPLE = "M"
UNIT = "0.1mm"

# The sample size: the boundary (layer 1, closed), an internal line
# (layer 8) and a notch (a POINT on layer 4), as decimal texts in mm.
BOUNDARY = [("0", "0"), ("200.55", "0"), ("210.25", "300.05"),
            ("100", "380.75"), ("-5.5", "310.125")]
INTERNAL = [("40", "100"), ("150.5", "120.25")]
NOTCH = ("205.4", "150.025")

# The grading: size S and L less the sample, for each vertex, boundary
# first, then the internal line, then the notch. Not one shift: each size
# has its own shape.
GRADING = {
    "S": [("-2.5", "-1.25"), ("2.45", "-1.25"), ("2.55", "3.2"),
          ("0.125", "4.4"), ("-2.6", "3.15"), ("-1", "1"), ("1.5", "1.05"),
          ("2.5", "1.0")],
    "L": [("2.5", "1.25"), ("-2.45", "1.3"), ("-2.55", "-3.25"),
          ("-0.125", "-4.45"), ("2.65", "-3.2"), ("1", "-1"),
          ("-1.55", "-1.05"), ("-2.5", "-1.05")],
}

# Offsets of the placement "apart" (whole numbers of 0.1 mm).
APART = {"S": ("-400", "20.5"), "M": ("0", "0"), "L": ("450.2", "-100")}
OWN_BOX_CORNER = (Fraction(5), Fraction(5))


def fraction(text):
    return Fraction(Decimal(text))


def graded_size(size):
    """The lines of `size` as graded: [(layer, closed, [(x, y)])]."""
    base = BOUNDARY + INTERNAL + [NOTCH]
    deltas = GRADING.get(size, [("0", "0")] * len(base))
    points = [(fraction(x) + fraction(dx), fraction(y) + fraction(dy))
              for (x, y), (dx, dy) in zip(base, deltas)]
    n = len(BOUNDARY)
    return [("1", True, points[:n]), ("8", False, points[n:n + 2]),
            ("4", False, points[n + 2:])]


def moved(lines, dx, dy):
    return [(layer, closed, [(x + dx, y + dy) for x, y in vertices])
            for layer, closed, vertices in lines]


def boundary(lines):
    return [v for layer, _, vertices in lines if layer == "1"
            for v in vertices]


def lower_left(points):
    return (min(x for x, _ in points), min(y for _, y in points))


def centroid(points):
    """The area centroid of the polygon, exactly (the shoelace formula)."""
    twice_area = cx = cy = Fraction(0)
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        cross = x0 * y1 - x1 * y0
        twice_area += cross
        cx += (x0 + x1) * cross
        cy += (y0 + y1) * cross
    return (cx / (3 * twice_area), cy / (3 * twice_area))


def placed(size, placement):
    lines = graded_size(size)
    if placement == "apart":
        return moved(lines, *(fraction(t) for t in APART[size]))
    if placement == "own-box":
        left, bottom = lower_left(boundary(lines))
        return moved(lines, OWN_BOX_CORNER[0] - left,
                     OWN_BOX_CORNER[1] - bottom)
    return lines


def number_text(value):
    """The shortest text of an exact decimal Fraction."""
    text = str(Decimal(value.numerator) / Decimal(value.denominator))
    assert fraction(text) == value, value
    return text


def write_block(block, lines):
    for layer, closed, vertices in lines:
        points = [(float(number_text(x)), float(number_text(y)))
                  for x, y in vertices]
        if layer == "4":
            block.add_point(points[0], dxfattribs={"layer": "4"})
        else:
            block.add_polyline2d(points, close=closed,
                                 dxfattribs={"layer": layer})


def write_nest(out_dir, placement):
    doc = ezdxf.new("R12")
    space = doc.modelspace()
    for size in SIZES:
        name = "FRONT_" + size
        block = doc.blocks.new(name=name)
        write_block(block, placed(size, placement))
        for k, text in enumerate(["Piece Name: FRONT", "Size: " + size]):
            block.add_text(text, dxfattribs={"layer": "1", "height": 2.5,
                                             "insert": (10, 10 - 5 * k)})
        space.add_blockref(name, (0, 0), dxfattribs={"layer": "1"})
    for k, text in enumerate(["Sample Size: " + SAMPLE, "Units: METRIC"]):
        space.add_text(text, dxfattribs={"layer": "1", "height": 5,
                                         "insert": (0, -20 - 10 * k)})
    path = os.path.join(out_dir, "nest.dxf")
    doc.saveas(path)
    blocks = read_back(path)
    write(out_dir, "inputs.txt", "nest.dxf\n")
    write(out_dir, "options.txt", f"units {UNIT}\n")
    return [blocks["FRONT_" + size] for size in SIZES]


def write_per_size(out_dir, placement):
    size_lines = []
    inputs = []
    for size in SIZES:
        doc = ezdxf.new("R12")
        block = doc.blocks.new(name="FRONT")
        write_block(block, placed(size, placement))
        doc.modelspace().add_blockref("FRONT", (0, 0))
        name = f"front_{size}.dxf"
        doc.saveas(os.path.join(out_dir, name))
        size_lines.append(read_back(os.path.join(out_dir, name))["FRONT"])
        inputs.append(name)
    write(out_dir, "inputs.txt", "\n".join(inputs) + "\n")
    write(out_dir, "options.txt",
          f"units {UNIT}\nsizes {','.join(SIZES)}\nsample {SAMPLE}\n"
          "dxf-units mm\n")
    return size_lines


def reference(lines, mode, sample_lines):
    """The point of `lines` that moves onto the sample size's."""
    points = boundary(lines)
    if mode == "first":
        return points[0]
    if mode == "bbox":
        return lower_left(points)
    if mode == "centroid":
        return centroid(points)
    # point:X,Y: the sample's boundary vertex nearest it, and its pair.
    px, py = (fraction(t) for t in mode[len("point:"):].split(","))
    sample_points = boundary(sample_lines)
    nearest = min(range(len(sample_points)),
                  key=lambda i: ((sample_points[i][0] - px) ** 2 +
                                 (sample_points[i][1] - py) ** 2, i))
    return points[nearest]


def aligned(size_lines, mode):
    sample = SIZES.index(SAMPLE)
    if mode == "none":
        return size_lines
    target = reference(size_lines[sample], mode, size_lines[sample])
    out = []
    for lines in size_lines:
        at = reference(lines, mode, size_lines[sample])
        out.append(moved(lines, target[0] - at[0], target[1] - at[1]))
    return out


def grading_of(size_lines):
    """Each size's vertices less the sample size's, exactly."""
    sample = size_lines[SIZES.index(SAMPLE)]
    return [[[(x - sx, y - sy) for (x, y), (sx, sy) in zip(v, sv)]
             for (_, _, v), (_, _, sv) in zip(lines, sample)]
            for lines in size_lines]


def write(out_dir, name, text):
    with open(os.path.join(out_dir, name), "w") as out:
        out.write(text)


def main():
    kind, placement, out_dir = sys.argv[1:4]
    size_lines = (write_nest if kind == "nest" else write_per_size)(
        out_dir, placement)
    # The files hold what was meant to be written, exactly.
    as_meant = [placed(size, placement) for size in SIZES]
    assert [[v for _, _, v in lines] for lines in size_lines] == \
        [[v for _, _, v in lines] for lines in as_meant], "read back differs"
    # A point near the sample's third boundary vertex, in its drawing.
    third = boundary(size_lines[SIZES.index(SAMPLE)])[2]
    point = f"point:{number_text(third[0] + 1)},{number_text(third[1] - 2)}"
    modes = ["none", "first", "bbox", "centroid", point]
    graded = [graded_size(size) for size in SIZES]
    unit = unit_of(UNIT)
    for index, mode in enumerate(modes):
        result = aligned(size_lines, mode)
        if mode != "none":
            # The grading relative to the reference, whatever the placement.
            graded_mode = mode
            if mode.startswith("point:"):
                x, y = boundary(graded[SIZES.index(SAMPLE)])[2]
                graded_mode = \
                    f"point:{number_text(x + 1)},{number_text(y - 2)}"
            assert grading_of(result) == grading_of(
                aligned(graded, graded_mode)), mode
            # Its reference falls on the sample size's in every size.
            refs = {reference(lines, mode, result[1]) for lines in result}
            assert len(refs) == 1, mode
        # No position of a size moved within a billionth of a millimetre of
        # a rounding boundary: the import rounds a centroid's shift to a
        # billionth (the sample size does not move).
        moved_sizes = [lines for size, lines in zip(SIZES, result)
                       if size != SAMPLE]
        for lines in moved_sizes if mode == "centroid" else []:
            for _, _, vertices in lines:
                for x, y in vertices:
                    for v in (x, y):
                        half = (v / unit[1]) % 1 - Fraction(1, 2)
                        assert abs(half) * unit[1] > Fraction(1, 10 ** 8), v
        write(out_dir, f"expected_{index}.txt",
              expected_from_sizes("FRONT", "", SIZES, SAMPLE, result, set(),
                                  unit, "METRIC"))
    write(out_dir, "modes.txt", "\n".join(modes) + "\n")
    write(out_dir, "warning.txt",
          {"graded": "", "apart": "apart\n", "own-box": "corner\n"}[placement])


if __name__ == "__main__":
    main()
