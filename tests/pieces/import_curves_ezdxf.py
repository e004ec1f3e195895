#!/usr/bin/env python3
"""Writes pattern pieces with curves as ezdxf writes them (bulged
LWPOLYLINEs, ARCs, CIRCLEs, ELLIPSEs, SPLINEs with and without weights, a
SPLINE of fit points only) and notches and drill holes, and checks an import of them against the curves
as ezdxf's own construction tools evaluate them.

Usage: import_curves_ezdxf.py write CASE OUT_DIR   (Debian's /usr/bin/python3)
       import_curves_ezdxf.py check OUT_DIR DUMP

`write` writes into OUT_DIR the DXFs (inputs.txt lists them), options.txt
("KEY VALUE" a line: units, sizes, sample, tolerance in mm) and
dropped.txt (a text of each note the import must list as dropped).

`check` reads DUMP, the grade file as import_testing's Dump shows it, and
checks for every size: each curve's dense points lie within the tolerance
plus the rounding (half a unit on each axis) of the imported chords, every
imported vertex lies that close to the curve, and each line has the same
vertex count in every size, its vertices at the same parameters (the sizes
are the sample scaled about the origin, so vertex i of size k is vertex i
of the sample scaled). Prints what fails; exits 1 then.
"""
import math
import os
import sys

import ezdxf
from ezdxf.math import BSpline, ConstructionArc, Vec3, bulge_to_arc

UNIT_MM = 0.01          # --units 0.01mm
TOLERANCE_MM = 0.05     # --tolerance 0.05mm
SIZES = [("36", 0.94), ("38", 1.0), ("40", 1.07)]
SAMPLE = "38"
DENSE = 600             # Points of each curve (or bulged segment) checked.

# --- The piece ---------------------------------------------------------------


def add_curves(block, f):
    """The lines of the piece in size factor `f`, in the order the import
    keeps them; the entities on line layers only."""
    # The boundary: a closed LWPOLYLINE, two of its segments bulged (one
    # each way), one straight.
    block.add_lwpolyline(
        [(0, 0, 0.0), (200 * f, 0, 0.4), (200 * f, 300 * f, 0.0),
         (0, 300 * f, -0.25)],
        format="xyb", close=True, dxfattribs={"layer": "1"})
    # Internal lines: an arc, a circle, an ellipse arc, splines.
    block.add_arc((100 * f, 150 * f), 40 * f, 20, 250, dxfattribs={"layer": "8"})
    block.add_circle((60 * f, 60 * f), 12 * f, dxfattribs={"layer": "8"})
    block.add_ellipse((120 * f, 240 * f), major_axis=(50 * f, 10 * f),
                      ratio=0.4, start_param=0.3, end_param=4.0,
                      dxfattribs={"layer": "8"})
    control = [(20, 20), (60, 120), (110, 40), (160, 200), (180, 90)]
    block.add_open_spline([(x * f, y * f) for x, y in control], degree=3,
                          dxfattribs={"layer": "8"})
    block.add_rational_spline(
        [((x + 5) * f, (y + 30) * f) for x, y in control], [1, 3, 0.5, 2, 1],
        degree=2, dxfattribs={"layer": "8"})
    # Closed splines (periodic: the control points wrapped, uniform knots),
    # with and without weights.
    closed = block.add_spline(dxfattribs={"layer": "8"})
    closed.set_closed([((x + 300) * f, y * f, 0) for x, y in control],
                      degree=3)
    closed = block.add_spline(dxfattribs={"layer": "8"})
    closed.set_closed_rational(
        [((x + 500) * f, y * f, 0) for x, y in control], [1, 2, 1, 0.5, 1],
        degree=2)
    # A notch on the boundary's straight edge, drill holes as a CIRCLE and
    # a POINT: lines of one point.
    block.add_point((200 * f, 150 * f), dxfattribs={"layer": "4"})
    block.add_circle((50 * f, 200 * f), 2, dxfattribs={"layer": "13"})
    block.add_point((150 * f, 50 * f), dxfattribs={"layer": "13"})
    # A spline of fit points only: dropped.
    fit = block.add_spline(dxfattribs={"layer": "8"})
    fit.fit_points = [(10 * f, 10 * f, 0), (50 * f, 80 * f, 0),
                      (90 * f, 20 * f, 0)]


def add_texts(block, size):
    block.add_text("Piece Name: CURVES", dxfattribs={"layer": "1"})
    block.add_text("Size: " + size, dxfattribs={"layer": "1"})


def new_doc():
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = 4  # millimetres
    return doc


def write(case, out_dir):
    inputs = []
    options = ["units 0.01mm", "tolerance %r" % TOLERANCE_MM]
    if case == "nest":
        doc = new_doc()
        for size, f in SIZES:
            block = doc.blocks.new("CURVES_" + size)
            add_texts(block, size)
            add_curves(block, f)
            doc.modelspace().add_blockref("CURVES_" + size, (0, 0))
        doc.modelspace().add_text("Units: METRIC")
        doc.modelspace().add_text("Sample Size: " + SAMPLE)
        doc.saveas(os.path.join(out_dir, "nest.dxf"))
        inputs.append("nest.dxf")
    else:  # per-size: one DXF a size
        for size, f in SIZES:
            doc = new_doc()
            block = doc.blocks.new("CURVES")
            add_texts(block, size)
            add_curves(block, f)
            doc.modelspace().add_blockref("CURVES", (0, 0))
            doc.modelspace().add_text("Units: METRIC")
            name = "curves_%s.dxf" % size
            doc.saveas(os.path.join(out_dir, name))
            inputs.append(name)
        options += ["sizes " + ",".join(s for s, _ in SIZES),
                    "sample " + SAMPLE]
    with open(os.path.join(out_dir, "inputs.txt"), "w") as out:
        out.write("\n".join(inputs) + "\n")
    with open(os.path.join(out_dir, "options.txt"), "w") as out:
        out.write("\n".join(options) + "\n")
    # One SPLINE of fit points a size.
    with open(os.path.join(out_dir, "dropped.txt"), "w") as out:
        out.write("".join("fit points only\n" for _ in SIZES))


# --- The curves as ezdxf evaluates them ---------------------------------------


def dense_curves(f):
    """For each line of size factor `f`: the true curve as dense points (a
    list of point lists, each a piece of curve or straight segment)."""
    doc = ezdxf.new("R2000")
    block = doc.blocks.new("X")
    add_curves(block, f)
    lines = []
    for entity in block:
        kind = entity.dxftype()
        if kind == "POINT":
            lines.append([[entity.dxf.location]])
        elif kind == "CIRCLE" and entity.dxf.layer == "13":
            lines.append([[entity.dxf.center]])
        elif kind == "LWPOLYLINE":
            points = list(entity.get_points("xyb"))
            pieces = []
            for i, (x, y, b) in enumerate(points):
                nx, ny, _ = points[(i + 1) % len(points)]
                if b == 0:
                    pieces.append([Vec3(x + (nx - x) * t / DENSE,
                                        y + (ny - y) * t / DENSE)
                                   for t in range(DENSE + 1)])
                    continue
                centre, start, end, radius = bulge_to_arc((x, y), (nx, ny), b)
                arc = ConstructionArc(centre, radius, math.degrees(start),
                                      math.degrees(end))
                pieces.append(list(arc.vertices(
                    [arc.start_angle + (arc.end_angle - arc.start_angle) %
                     360 * t / DENSE for t in range(DENSE + 1)])))
            lines.append(pieces)
        elif kind == "ARC":
            arc = entity.construction_tool()
            span = (arc.end_angle - arc.start_angle) % 360
            lines.append([list(arc.vertices(
                [arc.start_angle + span * t / DENSE
                 for t in range(DENSE + 1)]))])
        elif kind == "CIRCLE":
            lines.append([list(entity.vertices(
                [360 * t / DENSE for t in range(DENSE + 1)]))])
        elif kind == "ELLIPSE":
            tool = entity.construction_tool()
            span = (tool.end_param - tool.start_param) % (2 * math.pi)
            lines.append([list(tool.vertices(
                [tool.start_param + span * t / DENSE
                 for t in range(DENSE + 1)]))])
        elif kind == "SPLINE":
            if not entity.control_points:
                continue  # Fit points only: dropped.
            # The curve's domain: from knot [degree] to knot [count of
            # control points] (all of them for a clamped spline; a closed
            # one's wrapped ends lie outside it).
            tool = entity.construction_tool()
            knots = list(entity.knots)
            low = knots[entity.dxf.degree]
            high = knots[len(entity.control_points)]
            lines.append([list(tool.points(
                [low + (high - low) * t / DENSE for t in range(DENSE + 1)]))])
    return lines


def distance_to_segment(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, (
        (p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


def distance_to_chain(p, chain, closed):
    segments = list(zip(chain, chain[1:]))
    if closed:
        segments.append((chain[-1], chain[0]))
    if len(chain) == 1:
        return math.hypot(p[0] - chain[0][0], p[1] - chain[0][1])
    return min(distance_to_segment(p, a, b) for a, b in segments)


def read_dump(path):
    """[(closed, [[(x, y) of each size] of each vertex])] in millimetres."""
    lines = []
    with open(path) as dump:
        for text in dump:
            if text.startswith("line "):
                lines.append((text.split()[-1] == "CLOSED", []))
            elif text.startswith("  ") and lines:
                sizes = text.split(":", 1)[1].split()
                lines[-1][1].append(
                    [tuple(int(v) * UNIT_MM for v in s.split(","))
                     for s in sizes])
    return lines


def check(dump_path):
    lines = read_dump(dump_path)
    allowed = TOLERANCE_MM + UNIT_MM * math.sqrt(0.5)
    failures = []
    for k, (size, f) in enumerate(SIZES):
        curves = dense_curves(f)
        if len(curves) != len(lines):
            failures.append("size %s: %d lines, %d curves" %
                            (size, len(lines), len(curves)))
            continue
        for index, ((closed, vertices), pieces) in enumerate(
                zip(lines, curves)):
            chain = [v[k] for v in vertices]
            dense = [p for piece in pieces for p in piece]
            far = max(distance_to_chain(p, chain, closed) for p in dense)
            if far > allowed:
                failures.append("size %s line %d: the curve lies %.4f mm "
                                "from the chords (allowed %.4f)" %
                                (size, index + 1, far, allowed))
            # Every vertex on the curve (its dense points' chords lie far
            # closer to it than the tolerance).
            off = max(min(distance_to_chain(v, piece, False)
                          for piece in pieces) for v in chain)
            if off > UNIT_MM + 0.002:
                failures.append("size %s line %d: a vertex %.4f mm off the "
                                "curve" % (size, index + 1, off))
            # The same parameters in every size: the sample scaled.
            sample = dict(SIZES)[SAMPLE]
            s = [i for i, (n, _) in enumerate(SIZES) if n == SAMPLE][0]
            worst = max(math.hypot(v[k][0] - v[s][0] * f / sample,
                                   v[k][1] - v[s][1] * f / sample)
                        for v in vertices)
            if worst > 2 * UNIT_MM:
                failures.append("size %s line %d: vertices not at the "
                                "sample's parameters (%.4f mm)" %
                                (size, index + 1, worst))
    for failure in failures:
        print(failure)
    print("checked %d lines in %d sizes" % (len(lines), len(SIZES)))
    return 1 if failures else 0


def main():
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
        return 0
    return check(sys.argv[3])


if __name__ == "__main__":
    sys.exit(main())
