#!/usr/bin/env python3
"""Reads a PDF of `tolvan render` back as a reader does, and checks it against
what the test expects of it (a JSON file the test writes):

  {"pages": 7, "page_size": [595.276, 841.89], "unit_pt": 2.8346,
   "overlap": 28.35, "layers": ["10", "12", "title, ..."],
   "title": "SQUARE",
   "sizes": {"10": [[[x, y], ...], ...], ...}}   # a size's lines, file units

Checks: qpdf --check passes; pdfinfo's page count and size; the optional
content groups (one per size, in order) read back with pypdf, all on; each
size's lines drawn inside its own group, point by point at its position in
file units times the unit, and its name there as text; every point on some tile's printed part;
neighbouring tiles sharing exactly the overlap, their alignment marks at the
same place of the drawing, and naming their seam alike; the test squares 50 mm
and 2 in; the title and the square labels as text. Prints what failed and
exits 1, or exits 0.
"""
import json
import re
import subprocess
import sys

from pypdf import PdfReader
from pypdf.generic import ContentStream

TOLERANCE = 0.005  # Points: the content streams carry three decimals.
MARK_ARM = 4 * 72 / 25.4  # Half an alignment mark's cross.
failures = []


def fail(message):
    failures.append(message)


def number(operand):
    return float(operand)


def operations(reader, obj):
    return ContentStream(obj, reader).operations


def main():
    pdf_path, expect_path = sys.argv[1], sys.argv[2]
    with open(expect_path, encoding="utf-8") as f:
        expect = json.load(f)

    check = subprocess.run(["qpdf", "--check", pdf_path], capture_output=True,
                           text=True)
    if check.returncode != 0:
        fail("qpdf --check: " + check.stdout + check.stderr)
    info = subprocess.run(["pdfinfo", pdf_path], capture_output=True,
                          text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    if pages != expect["pages"]:
        fail(f"pdfinfo: {pages} pages, expected {expect['pages']}")
    # The size of the last page: a tile, or the one page (a roll's first
    # page is as long as its title and legend need).
    last = subprocess.run(["pdfinfo", "-f", str(pages), "-l", str(pages),
                           pdf_path], capture_output=True, text=True).stdout
    size = re.search(r"^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts", last,
                     re.M)
    w, h = float(size.group(1)), float(size.group(2))
    ew, eh = expect["page_size"]
    if abs(w - ew) > 0.01 or abs(h - eh) > 0.01:
        fail(f"pdfinfo: page size {w} x {h}, expected {ew} x {eh}")

    reader = PdfReader(pdf_path)
    root = reader.trailer["/Root"]
    oc = root["/OCProperties"]
    groups = [g.get_object() for g in oc["/OCGs"]]
    names = [str(g["/Name"]) for g in groups]
    if names != expect["layers"]:
        fail(f"layers {names}, expected {expect['layers']}")
    on = [g.get_object() for g in oc["/D"].get("/ON", [])]
    if len(on) != len(groups) or oc["/D"].get("/BaseState", "/ON") != "/ON":
        fail("not every layer is on by default")

    # The drawing: the form the tiles show.
    first = reader.pages[0]
    form = None
    for page in reader.pages:
        xobjects = page["/Resources"].get("/XObject")
        if xobjects is not None and "/Nest" in xobjects:
            form = xobjects["/Nest"].get_object()
            break
    if form is None:
        fail("no page shows the drawing")
        report()
    properties = form["/Resources"]["/Properties"]
    layer_of = {key: str(properties[key].get_object()["/Name"])
                for key in properties}
    # Paths per layer: each a list of its m and l points.
    paths = {}
    texts_in = {}  # The text shown in each layer.
    layer = None
    current = None
    for operands, op in operations(reader, form):
        if op == b"Tj" and layer is not None:
            texts_in.setdefault(layer, []).append(str(operands[0]))
        if op == b"BDC" and operands[0] == "/OC":
            layer = layer_of[operands[1]]
            paths.setdefault(layer, [])
        elif op == b"EMC":
            layer = None
        elif op == b"m":
            current = [(number(operands[0]), number(operands[1]))]
            if layer is None:
                fail("a path outside every layer")
            else:
                paths[layer].append(current)
        elif op == b"l" and current is not None:
            current.append((number(operands[0]), number(operands[1])))
        elif op in (b"S", b"s", b"f", b"b", b"B", b"n"):
            current = None

    unit = expect["unit_pt"]
    origin = None
    sheet_points = []
    for name, lines in expect["sizes"].items():
        drawn = [p for p in paths.get(name, []) if len(p) > 0]
        if len(drawn) < len(lines):
            fail(f"size {name}: {len(drawn)} paths in its layer, expected "
                 f"at least {len(lines)}")
            continue
        for k, line in enumerate(lines):
            path = drawn[k]
            points = [(x, y) for x, y in line]
            if origin is None and points:
                origin = (path[0][0] - points[0][0] * unit,
                          path[0][1] - points[0][1] * unit)
            # A dot is drawn as a zero-length segment: one point twice.
            got = path if len(points) > 1 else path[:1]
            if len(got) != len(points):
                fail(f"size {name} line {k}: {len(got)} points, expected "
                     f"{len(points)}")
                continue
            for (gx, gy), (x, y) in zip(got, points):
                ex, ey = origin[0] + x * unit, origin[1] + y * unit
                if abs(gx - ex) > TOLERANCE or abs(gy - ey) > TOLERANCE:
                    fail(f"size {name} line {k}: point ({x}, {y}) at "
                         f"({gx}, {gy}), expected ({ex:.3f}, {ey:.3f})")
                sheet_points.append((gx, gy))

    # --grid: lines at every multiple of the step (file units) from the
    # file's origin, in the layer of the title and legend.
    if "grid_step" in expect and origin is not None:
        step = expect["grid_step"] * unit
        grid = paths.get(expect["layers"][-1], [])
        verticals = [p for p in grid if len(p) == 2 and
                     abs(p[0][0] - p[1][0]) < TOLERANCE]
        if not verticals:
            fail("no grid line")
        for path in verticals:
            k = (path[0][0] - origin[0]) / step
            if abs(k - round(k)) * step > TOLERANCE:
                fail(f"a grid line at x {path[0][0]} is not on the step")

    # Each size's name on its outline, as text in its own layer.
    for name in expect["sizes"]:
        if name not in texts_in.get(name, []):
            fail(f"size {name}: its name is not text in its layer")

    # The tiles: where each shows the drawing, and its marks and name.
    tiles = []
    for index, page in enumerate(reader.pages):
        ops = operations(reader, page.get_contents())
        clip = shift = None
        marks = []
        texts = []
        last_re = None
        pending = None
        for operands, op in ops:
            if op == b"re":
                last_re = [number(v) for v in operands]
            elif op == b"W":
                clip = last_re
            elif op == b"cm":
                pending = (number(operands[4]), number(operands[5]))
            elif op == b"Do" and operands[0] == "/Nest":
                shift = pending
            elif op == b"m":
                start = (number(operands[0]), number(operands[1]))
            elif op == b"l":
                end = (number(operands[0]), number(operands[1]))
                if (abs(end[1] - start[1]) < 1e-6 and
                        abs(end[0] - start[0] - 2 * MARK_ARM) < 0.01):
                    marks.append(((start[0] + end[0]) / 2, start[1]))
            elif op == b"Tj":
                texts.append(operands[0])
        if shift is not None and clip is not None:
            tiles.append({"index": index, "shift": shift, "clip": clip,
                          "marks": marks, "name": texts[0] if texts else "",
                          "texts": texts})
    if expect["pages"] > 1 and len(tiles) != expect["pages"] - 1:
        fail(f"{len(tiles)} tile pages, expected {expect['pages'] - 1}")

    def window(tile):
        # The tile's printed part, in the drawing's coordinates.
        x, y, cw, ch = tile["clip"]
        sx, sy = tile["shift"]
        return (x - sx, y - sy, x - sx + cw, y - sy + ch)

    for px, py in sheet_points:
        if tiles and not any(
                window(t)[0] - TOLERANCE <= px <= window(t)[2] + TOLERANCE and
                window(t)[1] - TOLERANCE <= py <= window(t)[3] + TOLERANCE
                for t in tiles):
            fail(f"the point at ({px}, {py}) of the drawing is on no tile")
            break

    overlap = expect["overlap"]
    neighbours = 0
    for a in tiles:
        for b in tiles:
            wa, wb = window(a), window(b)
            beside = (abs(wa[1] - wb[1]) < TOLERANCE and
                      abs(wa[3] - wb[3]) < TOLERANCE and wb[0] > wa[0] and
                      abs(wa[2] - wb[0] - overlap) < 0.01)
            below = (abs(wa[0] - wb[0]) < TOLERANCE and wb[1] < wa[1] and
                     abs(wb[3] - wa[1] - overlap) < 0.01)
            if not (beside or below):
                continue
            neighbours += 1
            shared = (max(wa[0], wb[0]), max(wa[1], wb[1]),
                      min(wa[2], wb[2]), min(wa[3], wb[3]))

            def in_shared(tile):
                sx, sy = tile["shift"]
                return sorted(
                    (x - sx, y - sy) for x, y in tile["marks"]
                    if shared[0] - 0.01 <= x - sx <= shared[2] + 0.01 and
                    shared[1] - 0.01 <= y - sy <= shared[3] + 0.01)

            ma, mb = in_shared(a), in_shared(b)
            if not ma or len(ma) != len(mb) or any(
                    abs(p[0] - q[0]) > 0.01 or abs(p[1] - q[1]) > 0.01
                    for p, q in zip(ma, mb)):
                fail(f"tiles {a['name']} and {b['name']}: marks in the overlap "
                     f"{ma} and {mb} do not line up")
            # The seam is named alike on both sides: "A1 | A2", "A1 / B1".
            seam = a["name"] + (" | " if beside else " / ") + b["name"]
            if seam not in a["texts"] or seam not in b["texts"]:
                fail(f"tiles {a['name']} and {b['name']} do not both name "
                     f"their seam {seam!r}")
    if len(tiles) > 1 and neighbours == 0:
        fail("no two tiles are neighbours")

    # The test squares and the text of the first page.
    squares = []
    for operands, op in operations(reader, first.get_contents()):
        if op == b"re":
            squares.append((number(operands[2]), number(operands[3])))
    for side, name in ((50 * 72 / 25.4, "50 mm"), (144.0, "2 in")):
        if not any(abs(a - side) <= 0.1 and abs(b - side) <= 0.1
                   for a, b in squares):
            fail(f"no {name} test square ({side:.2f} pt) on the first page")
    text = first.extract_text()
    for wanted in (expect["title"], "50 mm", "2 in", "test square"):
        if wanted not in text:
            fail(f"the first page's text lacks {wanted!r}")
    report()


def report():
    for message in failures:
        print(message)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
