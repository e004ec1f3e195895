#!/usr/bin/env python3
"""Checks that the outline `tolvan render` draws is the boundary `tolvan
export` writes, with readers none of the tool's code: ezdxf for the DXF,
Python's XML parser for the SVG, pypdf for the PDF.

Usage: check_outline.py MANIFEST.json   (Debian's /usr/bin/python3)

The manifest is a list of cases:
  {"name": ...,
   "outline": [[x, y], ...] or null: the base positions of the line that
       must be the boundary and the outline, in file units; null: the piece
       has none,
   "dxf": path or null: its polylines on layer 1 (one per block) must be
       that line, at its positions in millimetres ("unit_mm" a file unit),
   "svgs": [path, ...]: the base group's one path of class "outline" must
       be that line (none when there is no outline), and each size group
       must have one such path too,
   "pdf": path or null: in the layer "base_layer", the one path of the
       widest line must be that line, in points ("unit_pt" a file unit),
   "legend": rows every SVG legend and the PDF's text must hold,
   "absent": rows none of them may hold}

A line is compared as a closed polygon: a last point that repeats the first
is the closing copy, and the polygons may start at different points (the
conversion rotates closed lines); the PDF's is compared up to where the
drawing lies on the sheet. Prints what failed and exits 1, or exits 0.
"""
import json
import re
import sys
import xml.etree.ElementTree as ET

import ezdxf
from pypdf import PdfReader
from pypdf.generic import ContentStream

SVG = "{http://www.w3.org/2000/svg}"
TOLERANCE = 0.005  # Points: the content streams carry three decimals.
failures = []


def fail(case, message):
    failures.append(f"{case['name']}: {message}")


def polygon(points):
    """The points as a closed polygon starting at its least point."""
    points = [tuple(p) for p in points]
    if len(points) > 1 and points[-1] == points[0]:
        points = points[:-1]
    if not points:
        return points
    start = points.index(min(points))
    return points[start:] + points[:start]


def same(got, expected, tolerance=0.0):
    if len(got) != len(expected):
        return False
    return all(abs(a - c) <= tolerance and abs(b - d) <= tolerance
               for (a, b), (c, d) in zip(got, expected))


def check_dxf(case, outline):
    doc = ezdxf.readfile(case["dxf"])
    unit = case["unit_mm"]
    found = 0
    for block in doc.blocks:
        if block.name.startswith("*"):
            continue
        lines = [e for e in block if e.dxf.layer == "1" and
                 e.dxftype() in ("POLYLINE", "LWPOLYLINE")]
        if not lines:
            continue
        found += 1
        if len(lines) != 1:
            fail(case, f"DXF block {block.name}: {len(lines)} polylines on "
                       "layer 1")
            continue
        entity = lines[0]
        if entity.dxftype() == "POLYLINE":
            points = [(v.dxf.location.x, v.dxf.location.y)
                      for v in entity.vertices]
        else:
            points = [(p[0], p[1]) for p in entity.get_points()]
        units = polygon([(round(x / unit), round(y / unit))
                         for x, y in points])
        if outline is None or units != polygon(outline):
            fail(case, f"DXF block {block.name}: the boundary is {units}, "
                       f"expected {outline}")
    if outline is not None and found == 0:
        fail(case, "DXF: no block has a polyline on layer 1")


def path_points(d):
    numbers = [int(n) for n in re.findall(r"-?\d+", d)]
    return list(zip(numbers[0::2], numbers[1::2]))


def legend_rows(root):
    rows = []
    legend = root.find(f".//{SVG}g[@class='legend']")
    if legend is None:
        return rows
    for text in legend.iter(f"{SVG}text"):
        parts = [text.text or ""] + [t.text or "" for t in text]
        rows.append(" ".join(p for p in parts if p))
    return rows


def check_rows(case, where, rows):
    # A wrapped row's lines are joined by one blank.
    rows = [" ".join(row.split()) for row in rows]
    for row in case.get("legend", []):
        if row not in rows:
            fail(case, f"{where}: no legend row '{row}' in {rows}")
    for row in case.get("absent", []):
        if row in rows:
            fail(case, f"{where}: the legend has '{row}'")


def check_svg(case, path, outline):
    root = ET.parse(path).getroot()
    base = root.find(f".//{SVG}g[@class='base']")
    drawn = [p for p in base.iter(f"{SVG}path")
             if p.get("class") == "outline"]
    if outline is None:
        if drawn:
            fail(case, f"{path}: {len(drawn)} outlines, expected none")
    elif len(drawn) != 1:
        fail(case, f"{path}: {len(drawn)} outlines in the base group")
    elif polygon(path_points(drawn[0].get("d"))) != polygon(outline):
        fail(case, f"{path}: the outline is {path_points(drawn[0].get('d'))}"
                   f", expected {outline}")
    for group in root.iter(f"{SVG}g"):
        if group.get("class") != "size":
            continue
        count = sum(1 for p in group.iter(f"{SVG}path")
                    if p.get("class") == "outline")
        if count != (0 if outline is None else 1):
            fail(case, f"{path}: {count} outlines in {group.get('id')}")
    check_rows(case, path, legend_rows(root))


def check_pdf(case, outline):
    reader = PdfReader(case["pdf"])
    form = None
    texts = []
    for page in reader.pages:
        xobjects = page["/Resources"].get("/XObject")
        if form is None and xobjects is not None and "/Nest" in xobjects:
            form = xobjects["/Nest"].get_object()
        for operands, op in ContentStream(page.get_contents(),
                                          reader).operations:
            if op == b"Tj":
                texts.append(str(operands[0]))
    if form is None:
        fail(case, "PDF: no page shows the drawing")
        return
    properties = form["/Resources"]["/Properties"]
    layer_of = {key: str(properties[key].get_object()["/Name"])
                for key in properties}
    layer = None
    width = 0.0
    paths = []  # (width, points) in the base layer.
    current = None
    for operands, op in ContentStream(form, reader).operations:
        if op == b"BDC" and operands[0] == "/OC":
            layer = layer_of[operands[1]]
        elif op == b"EMC":
            layer = None
        elif op == b"w":
            width = float(operands[0])
        elif op == b"m":
            current = [(float(operands[0]), float(operands[1]))]
            if layer == case["base_layer"]:
                paths.append((width, current))
        elif op == b"l" and current is not None:
            current.append((float(operands[0]), float(operands[1])))
        elif op in (b"S", b"s", b"f", b"b", b"B", b"n"):
            current = None
    if not paths:
        fail(case, f"PDF: no path in the layer {case['base_layer']}")
        return
    widest = max(w for w, _ in paths)
    heavy = [points for w, points in paths if w == widest]
    if outline is not None:
        if len(heavy) != 1:
            fail(case, f"PDF: {len(heavy)} paths of the outline's width")
        else:
            unit = case["unit_pt"]
            got = polygon(heavy[0])
            expected = polygon(outline)
            if got and expected:
                got = [(x - got[0][0], y - got[0][1]) for x, y in got]
                expected = [((x - expected[0][0]) * unit,
                             (y - expected[0][1]) * unit)
                            for x, y in expected]
            if not same(got, expected, TOLERANCE):
                fail(case, f"PDF: the outline is {got}, expected {expected}")
    check_rows(case, "PDF", texts_rows(texts))


def texts_rows(texts):
    """The PDF's texts, and each run of them joined as wrapped rows are."""
    rows = list(texts)
    for first in range(len(texts)):
        for last in range(first + 2, min(first + 4, len(texts)) + 1):
            rows.append(" ".join(texts[first:last]))
    return rows


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    for case in cases:
        outline = case.get("outline")
        if case.get("dxf"):
            check_dxf(case, outline)
        for svg in case.get("svgs", []):
            check_svg(case, svg, outline)
        if case.get("pdf"):
            check_pdf(case, outline)
    for failure in failures:
        print(failure)
    print(f"{len(cases)} cases, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
