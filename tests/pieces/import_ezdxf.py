#!/usr/bin/env python3
"""Writes graded pieces as other pattern systems write them, with ezdxf's own
R12 writer (and the RUL text, which ezdxf does not write, here), and works
out here, independently of the import, the grade file the import must make
of them.

Usage: import_ezdxf.py CASE OUT_DIR   (run with Debian's /usr/bin/python3)
       import_ezdxf.py expect-sizes OUT_DIR UNIT SAMPLE SIZE=FILE...

The second form writes only the expectations for DXFs that another writer
wrote, one per size (every vertex of the lines of layers 1 and 8 graded):
OUT_DIR/expected_<PIECE>.txt for each piece block of the sample size's
file, and OUT_DIR/dropped_count.txt, the number of entities the import
must list as dropped (those on other layers than 1, 8 and ASTM's copies,
but for the notches and drill holes).

Writes into OUT_DIR:
  *.dxf, *.rul   the files to import (inputs.txt lists them in order)
  options.txt    the import's options, "KEY VALUE" a line: units, sizes,
                 sample, dxf-units, layer (T=N)
  expected.txt   the grade file as import_testing's Dump shows it
  dropped.txt    one line for each item the import must list as dropped: a
                 text the item's note holds

The expected positions come from the numbers as ezdxf reads the DXF back
(the shortest decimal of each float, which is the text ezdxf wrote) and the
RUL's texts: the sample position plus the delta, added exactly as
fractions, converted to file units once and rounded half away from zero.
"""
import math
import os
import sys
from decimal import Decimal
from fractions import Fraction

import ezdxf

# --- Numbers -----------------------------------------------------------------

MM_PER_INCH = Fraction(254, 10)


def exact(value):
    """The exact value of a number as the DXF holds it."""
    return Fraction(Decimal(repr(float(value))))


def unit_of(text):
    """(system, length of one unit in that system) of "0.1mm", "0.001in"."""
    if text.endswith("mm"):
        return "METRIC", Fraction(Decimal(text[:-2]))
    if text.endswith("cm"):
        return "METRIC", Fraction(Decimal(text[:-2])) * 10
    return "ENGLISH", Fraction(Decimal(text[:-2]))


def count(length, system, unit):
    """`length` (a Fraction in `system`) in file units, rounded half away
    from zero."""
    unit_system, unit_length = unit
    if system != unit_system:
        length = length * MM_PER_INCH if system == "ENGLISH" else \
            length / MM_PER_INCH
    units = length / unit_length
    rounded = math.floor(abs(units) + Fraction(1, 2))
    return rounded if units >= 0 else -rounded


# --- The pieces --------------------------------------------------------------

# A piece: its lines (layer, closed, vertices as number texts), its grade
# points (position, point layer, rule or None), its rules (texts, one pair
# a size). Layers: 1 boundary, 8 internal, 7 grain.
ASTM_PIECE = {
    "name": "FRONT",
    "style": "S 1047",
    "system": "METRIC",
    "sizes": ["36", "38", "40"],
    "sample": "38",
    "lines": [
        ("1", True, [("0", "0"), ("250.55", "0"), ("250.55", "400.25"),
                     ("125.125", "480.05"), ("0.1", "400.3333333333333")]),
        ("8", False, [("50", "100"), ("200", "100.005")]),
        ("7", False, [("125", "50"), ("125", "350")]),
    ],
    "points": [
        (("0", "0"), "2", 1),
        (("250.55", "0"), "2", 2),
        (("250.55", "400.25"), "3", 3),
        (("125.125", "480.05"), "2", None),
        (("0.1", "400.3333333333333"), "3", 5),
        (("50", "100"), "3", 5),       # Rule 5 shared.
        (("200", "100.005"), "3", 6),
    ],
    "rules": {
        1: [("-2.5", "-2.5"), ("0", "0"), ("2.5", "2.5")],
        2: [("-2.45", "-1.05"), ("0", "0"), ("2.45", "1.05")],
        3: [("-1.25", "0.004"), ("0", "0"), ("1.25", "-0.005")],
        5: [("0.03", "-0.07"), ("0", "0"), ("-0.03", "0.07")],
        6: [("-1", "0.0005"), ("0", "0"), ("1", "-0.0005")],
    },
}

AAMA_PIECE = {
    "name": "BACK YOKE",
    "style": "S 1047",
    "system": "ENGLISH",
    "sizes": ["S", "M", "L", "XL"],
    "sample": "M",
    "lines": [
        ("1", True, [("0", "0"), ("9.8765", "0"), ("9.8765", "4.125"),
                     ("0", "4.0625")]),
        # A closed internal line whose first vertex is graded.
        ("8", True, [("2", "1"), ("3.5", "1"), ("3.5", "2.25")]),
    ],
    "points": [
        (("0", "0"), "2", 10),
        (("9.8765", "0"), "2", 20),
        (("9.8765", "4.125"), "2", 20),  # Rule 20 shared.
        (("0", "4.0625"), "3", 30),
        (("2", "1"), "2", 40),
        (("3.5", "2.25"), "3", 10),
    ],
    "rules": {
        10: [("0", "0"), ("0", "0"), ("0", "0"), ("0", "0")],
        20: [("-0.125", "0.0625"), ("0", "0"), ("0.125", "-0.0625"),
             ("0.25", "-0.12505")],
        30: [("-0.0001", "-0.1"), ("0", "0"), ("0.0001", "0.1"),
             ("0.00015", "0.2")],
        40: [("0.03125", "0"), ("0", "0"), ("-0.03125", "0"),
             ("-0.0625", "0.00049")],
    },
}


def size_piece(base, size, step):
    """The piece `base` as a single size: every x of the boundary `step`
    larger, the rest unchanged."""
    lines = []
    for layer, closed, vertices in base["lines"]:
        moved = []
        for x, y in vertices:
            if layer == "1" and x != "0":
                x = str(Decimal(x) + Decimal(step))
            moved.append((x, y))
        lines.append((layer, closed, moved))
    return lines


# --- Writing -----------------------------------------------------------------


def add_texts(block, piece, size):
    attribs = {"layer": "1", "height": 2.5}
    block.add_text("Piece Name: " + piece["name"],
                   dxfattribs=dict(attribs, insert=(10, 10)))
    block.add_text("Size: " + size, dxfattribs=dict(attribs, insert=(10, 5)))
    block.add_text("Quantity: 1", dxfattribs=dict(attribs, insert=(10, 0)))


def add_lines(block, lines, copies):
    for layer, closed, vertices in lines:
        points = [(float(x), float(y)) for x, y in vertices]
        if layer == "7":
            block.add_line(points[0], points[1], dxfattribs={"layer": "7"})
            continue
        block.add_polyline2d(points, close=closed, dxfattribs={"layer": layer})
        if copies:
            block.add_polyline2d(points, close=closed,
                                 dxfattribs={"layer": "84" if layer == "1"
                                             else "85"})


def line_layer_of(piece, at):
    for layer, _, vertices in piece["lines"]:
        if at in vertices:
            return layer
    raise ValueError(at)


def add_grade_points(block, piece, flavour):
    for at, point_layer, rule in piece["points"]:
        xy = (float(at[0]), float(at[1]))
        text = None if rule is None else f"# {rule}"
        if flavour == "astm":
            if text:
                block.add_text(text, dxfattribs={
                    "layer": line_layer_of(piece, at), "insert": xy,
                    "height": 2.5})
            block.add_point(xy, dxfattribs={"layer": point_layer})
        else:
            block.add_point(xy, dxfattribs={"layer": point_layer})
            if text:
                block.add_text(text, dxfattribs={
                    "layer": point_layer, "insert": xy, "height": 2.5})


def add_style(doc, piece, sizes_count):
    space = doc.modelspace()
    texts = ["Style Name: " + piece["style"], "Sample Size: " + piece["sample"],
             "Units: " + piece["system"], "Grade Rule Table: " + piece["name"],
             "Number of Sizes: " + str(sizes_count)]
    for k, text in enumerate(texts):
        space.add_text(text, dxfattribs={"layer": "1", "height": 5,
                                         "insert": (0, -20 - 10 * k)})


def block_name(text):
    return text.replace(" ", "_")


def write_piece_dxf(path, piece, flavour):
    doc = ezdxf.new("R12")
    block = doc.blocks.new(name=block_name(piece["name"]))
    add_lines(block, piece["lines"], copies=flavour == "astm")
    add_grade_points(block, piece, flavour)
    add_texts(block, piece, piece["sample"])
    block.add_circle((20, 20), 1.5, dxfattribs={"layer": "13"})
    doc.modelspace().add_blockref(block_name(piece["name"]), (0, 0),
                                  dxfattribs={"layer": "1"})
    add_style(doc, piece, len(piece["sizes"]))
    doc.saveas(path)


def write_rul(path, piece, flavour, layout):
    version = ("ASTM/D13 PROPOSAL 1 VERSION: D6673-10" if flavour == "astm"
               else "AAMA-292 VERSION: 1.0")
    lines = [version, "AUTHOR: tests", "PRODUCT: import_ezdxf.py",
             "VERSION: 1", "CREATION DATE: 24-12-2026", "CREATION TIME: 08:00",
             "UNITS: " + piece["system"],
             "GRADE RULE TABLE: " + piece["name"],
             "NUMBER OF SIZES: " + str(len(piece["sizes"])),
             "SIZE LIST: " + " ".join(piece["sizes"]),
             "SAMPLE SIZE: " + piece["sample"]]
    for number, pairs in sorted(piece["rules"].items()):
        texts = [f"{dx},{dy}" for dx, dy in pairs]
        if layout == "rule-line":
            lines.append(f"RULE: DELTA {number} " + " ".join(texts))
        elif layout == "next-line":
            lines += [f"RULE: DELTA {number}", " ".join(texts)]
        else:
            lines += [f"RULE: DELTA {number}"] + texts
    lines.append("END")
    with open(path, "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


# --- What the import must make -----------------------------------------------


def is_point_line(entity):
    """A notch (a POINT on layer 4) or a drill hole (a POINT or CIRCLE on
    layer 13), which the import makes a line of one point."""
    kind, layer = entity.dxftype(), entity.dxf.layer
    return (kind == "POINT" and layer in ("4", "13")) or \
        (kind == "CIRCLE" and layer == "13")


def is_notch_line(entity, mm_per_unit=1):
    """A LINE on layer 4 of at most 10 mm: a notch."""
    if entity.dxftype() != "LINE" or entity.dxf.layer != "4":
        return False
    return (entity.dxf.end - entity.dxf.start).magnitude * mm_per_unit <= 10


def read_back(path, mm_per_unit=1):
    """The lines of each piece block as ezdxf reads them: (layer, closed,
    [(x, y) as Fractions]), for its POLYLINE, LWPOLYLINE and LINE
    entities, its notches and drill holes (one point each)."""
    doc = ezdxf.readfile(path)
    blocks = {}
    for block in doc.blocks:
        if block.name[:1] in ("$", "*"):
            continue
        lines = []
        for entity in block:
            if entity.dxftype() == "POLYLINE":
                lines.append((entity.dxf.layer, entity.is_closed,
                              [(exact(v.dxf.location[0]),
                                exact(v.dxf.location[1]))
                               for v in entity.vertices]))
            elif entity.dxftype() == "LWPOLYLINE":
                lines.append((entity.dxf.layer, entity.closed,
                              [(exact(x), exact(y))
                               for x, y in entity.get_points("xy")]))
            elif is_point_line(entity):
                # A notch or drill hole: a line of one point.
                at = entity.dxf.location if entity.dxftype() == "POINT" \
                    else entity.dxf.center
                lines.append((entity.dxf.layer, False,
                              [(exact(at[0]), exact(at[1]))]))
            elif entity.dxftype() == "LINE" and entity.dxf.layer == "4":
                lines.append(("notch", False,
                              [(exact(entity.dxf.start[0]),
                                exact(entity.dxf.start[1])),
                               (exact(entity.dxf.end[0]),
                                exact(entity.dxf.end[1]))]))
            elif entity.dxftype() == "LINE":
                lines.append((entity.dxf.layer, False,
                              [(exact(entity.dxf.start[0]),
                                exact(entity.dxf.start[1])),
                               (exact(entity.dxf.end[0]),
                                exact(entity.dxf.end[1]))]))
        blocks[block.name] = [notch_of(line, lines, mm_per_unit)
                              for line in lines]
    return blocks


def notch_of(line, lines, mm_per_unit):
    """A LINE on layer 4 of at most 10 mm: a notch at its end nearer the
    boundary (the chords of the layer-1 lines); a longer one a line of
    layer 4 (dropped unless mapped)."""
    layer, closed, ends = line
    if layer != "notch":
        return line
    (ax, ay), (bx, by) = ends
    if math.hypot(bx - ax, by - ay) * mm_per_unit > 10:
        return ("4 long", closed, ends)

    def to_boundary(p):
        best = math.inf
        for other_layer, _, vertices in lines:
            if other_layer != "1":
                continue
            for i, a in enumerate(vertices):
                b = vertices[(i + 1) % len(vertices)]
                best = min(best, segment_distance(p, a, b))
        return best

    nearer = ends[1] if to_boundary(ends[1]) < to_boundary(ends[0]) \
        else ends[0]
    return ("4", False, [nearer])


def segment_distance(p, a, b):
    p, a, b = [(float(x), float(y)) for x, y in (p, a, b)]
    dx, dy = b[0] - a[0], b[1] - a[1]
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, (
        (p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


# Notches and drill holes: line types N and D unless --layer maps them.
LINE_TYPES = {"1": " ", "8": "I", "4": "N", "13": "D"}


def expected_dump(name, style, sizes, sample, lines, unit):
    """`lines`: (type, closed, [vertex]) where a vertex is (attribute, base
    (x, y) in units, positions in every size or None). Numbers the graded
    points and closes lines as the grade file does."""
    numeric = all(s.lstrip("+-").isdigit() for s in sizes)
    step = 0
    if numeric and len(sizes) >= 2:
        steps = {int(b) - int(a) for a, b in zip(sizes, sizes[1:])}
        step = steps.pop() if len(steps) == 1 else 0
    out = [f"header '{name[:20]}' '{style[:20]}'",
           "sizes " + ("NUMERIC" if numeric else "ALPHANUM") + f" {step} " +
           " ".join(sizes)]
    rule = 0
    for line_type, closed, vertices in lines:
        copy = closed and line_type != " " and vertices[0][2] is not None
        if copy:
            vertices = vertices + [vertices[0]]
        closure = "CLOSED" if closed and not copy else "OPEN"
        out.append(f"line '{line_type}' {closure}")
        for attribute, (x, y), positions in vertices:
            if positions is None:
                out.append(f"  - '{attribute}' {x} {y}")
                continue
            rule += 1
            out.append(f"  {rule} '{attribute}' {x} {y} : " +
                       " ".join(f"{px},{py}" for px, py in positions))
    return "\n".join(out) + "\n"


def expected_from_rul(piece, dxf_path, unit, layer_types):
    blocks = read_back(dxf_path)
    lines = []
    system = piece["system"]
    sizes = piece["sizes"]
    sample = sizes.index(piece["sample"])
    marks = {}
    for (x, y), layer, rule in piece["points"]:
        marks[(Fraction(Decimal(x)), Fraction(Decimal(y)))] = (layer, rule)
    used = set()
    for layer, closed, vertices in blocks[block_name(piece["name"])]:
        if layer not in layer_types:
            continue
        out = []
        for x, y in vertices:
            layer_of_point, rule = marks.get((x, y), (None, None))
            attribute = "N" if layer_of_point == "2" else ""
            base = (count(x, system, unit), count(y, system, unit))
            if rule is None:
                out.append((attribute, base, None))
                continue
            key = (x, y, rule)
            assert key not in used, "one mark a vertex in these pieces"
            used.add(key)
            positions = []
            for dx, dy in piece["rules"][rule]:
                positions.append((count(x + Fraction(Decimal(dx)), system, unit),
                                  count(y + Fraction(Decimal(dy)), system,
                                        unit)))
            assert positions[sample] == base
            out.append((attribute, base, positions))
        lines.append((layer_types[layer], closed, out))
    return expected_dump(piece["name"], piece["style"], sizes, piece["sample"],
                         lines, unit)


def expected_from_sizes(name, style, sizes, sample, size_lines, turn_points,
                        unit, system):
    """Every vertex graded; `size_lines[k]` the lines of size k as read."""
    lines = []
    base_lines = size_lines[sizes.index(sample)]
    for index, (layer, closed, vertices) in enumerate(base_lines):
        if layer not in LINE_TYPES:
            continue
        out = []
        for v, (x, y) in enumerate(vertices):
            positions = [(count(size_lines[k][index][2][v][0], system, unit),
                          count(size_lines[k][index][2][v][1], system, unit))
                         for k in range(len(sizes))]
            attribute = "N" if (x, y) in turn_points else ""
            out.append((attribute, positions[sizes.index(sample)], positions))
        # A repeated closing vertex is left out.
        if closed and len(out) > 1 and out[-1][2] == out[0][2]:
            out.pop()
        lines.append((LINE_TYPES[layer], closed, out))
    return expected_dump(name, style, sizes, sample, lines, unit)


# --- The cases ---------------------------------------------------------------


def write(out_dir, name, text):
    with open(os.path.join(out_dir, name), "w") as out:
        out.write(text)


def case_piece_and_rul(out_dir, piece, flavour, layout, unit_text, options):
    dxf = os.path.join(out_dir, "piece.dxf")
    write_piece_dxf(dxf, piece, flavour)
    write_rul(os.path.join(out_dir, "piece.rul"), piece, flavour, layout)
    layer_types = dict(LINE_TYPES)
    for option in options:
        if option.startswith("layer "):
            line_type, layer = option[6:].split("=")
            layer_types[layer] = line_type
    write(out_dir, "inputs.txt", "piece.dxf\npiece.rul\n")
    write(out_dir, "options.txt",
          "\n".join([f"units {unit_text}"] + options) + "\n")
    write(out_dir, "expected.txt",
          expected_from_rul(piece, dxf, unit_of(unit_text), layer_types))
    dropped = []
    if "7" not in layer_types and any(line[0] == "7" for line in
                                      piece["lines"]):
        dropped.append("LINE on layer 7 (grain line)")
    write(out_dir, "dropped.txt", "".join(d + "\n" for d in dropped))


def sized(piece, sizes, sample, steps):
    return {k: size_piece(piece, k, steps[i]) for i, k in enumerate(sizes)}


def case_nest(out_dir):
    piece = ASTM_PIECE
    sizes, steps = ["36", "38", "40"], ["-2.5", "0", "2.55"]
    doc = ezdxf.new("R12")
    space = doc.modelspace()
    for size, lines in sized(piece, sizes, "38", steps).items():
        name = block_name(piece["name"]) + "_" + size
        block = doc.blocks.new(name=name)
        add_lines(block, lines, copies=False)
        add_texts(block, piece, size)
        if size == "38":
            add_grade_points(block, piece, "aama")
        space.add_blockref(name, (0, 0), dxfattribs={"layer": "1"})
    add_style(doc, piece, len(sizes))
    path = os.path.join(out_dir, "nest.dxf")
    doc.saveas(path)
    blocks = read_back(path)
    size_lines = [blocks["FRONT_" + size] for size in sizes]
    turns = {(Fraction(Decimal(x)), Fraction(Decimal(y)))
             for (x, y), layer, _ in piece["points"] if layer == "2"}
    write(out_dir, "inputs.txt", "nest.dxf\n")
    write(out_dir, "options.txt", "units 0.1mm\n")
    write(out_dir, "expected.txt",
          expected_from_sizes(piece["name"], piece["style"], sizes, "38",
                              size_lines, turns, unit_of("0.1mm"), "METRIC"))
    write(out_dir, "dropped.txt", "LINE on layer 7 (grain line)\n" * 3)


def case_per_size(out_dir):
    """One DXF per size as a single-size exporter writes them: no units, no
    texts, a closed outline whose last vertex repeats its first."""
    piece = ASTM_PIECE
    sizes, steps = ["36", "38", "40"], ["-2.5", "0", "2.55"]
    size_lines = []
    inputs = []
    for size, lines in sized(piece, sizes, "38", steps).items():
        doc = ezdxf.new("R12")
        block = doc.blocks.new(name="FRONT")
        boundary = [(float(x), float(y)) for x, y in lines[0][2]]
        block.add_polyline2d(boundary + boundary[:1], close=True,
                             dxfattribs={"layer": "1"})
        block.add_text("Front", dxfattribs={"layer": "15", "height": 2.5})
        doc.modelspace().add_blockref("FRONT", (0, 0))
        path = os.path.join(out_dir, f"front_{size}.dxf")
        doc.saveas(path)
        size_lines.append(read_back(path)["FRONT"])
        inputs.append(f"front_{size}.dxf")
    write(out_dir, "inputs.txt", "\n".join(inputs) + "\n")
    write(out_dir, "options.txt",
          "units 0.1mm\nsizes 36,38,40\nsample 38\ndxf-units mm\n")
    write(out_dir, "expected.txt",
          expected_from_sizes("FRONT", "", sizes, "38", size_lines, set(),
                              unit_of("0.1mm"), "METRIC"))
    write(out_dir, "dropped.txt", "the text 'Front' on layer 15\n" * 3)


def expect_sizes(out_dir, unit_text, sample, pairs):
    sizes = [size for size, _ in pairs]
    files = [read_back(path) for _, path in pairs]
    for name in files[sizes.index(sample)]:
        write(out_dir, f"expected_{name}.txt",
              expected_from_sizes(name, "", sizes, sample,
                                  [blocks[name] for blocks in files], set(),
                                  unit_of(unit_text), "METRIC"))
    known = {"1", "8", "84", "85", "86", "87"}
    dropped = 0
    for _, path in pairs:
        for block in ezdxf.readfile(path).blocks:
            if block.name[:1] not in ("$", "*"):
                dropped += sum(1 for e in block if e.dxf.layer not in known
                               and not is_point_line(e)
                               and not is_notch_line(e))
    write(out_dir, "dropped_count.txt", f"{dropped}\n")


def main():
    case, out_dir = sys.argv[1], sys.argv[2]
    if case == "expect-sizes":
        expect_sizes(out_dir, sys.argv[3], sys.argv[4],
                     [tuple(arg.split("=", 1)) for arg in sys.argv[5:]])
    elif case == "astm":
        case_piece_and_rul(out_dir, ASTM_PIECE, "astm", "line", "0.1mm", [])
    elif case == "astm-grain":
        case_piece_and_rul(out_dir, ASTM_PIECE, "astm", "next-line", "1mm",
                           ["layer G=7"])
    elif case == "aama":
        case_piece_and_rul(out_dir, AAMA_PIECE, "aama", "rule-line", "0.001in",
                           [])
    elif case == "aama-mm":
        case_piece_and_rul(out_dir, AAMA_PIECE, "aama", "line", "0.1mm", [])
    elif case == "nest":
        case_nest(out_dir)
    elif case == "per-size":
        case_per_size(out_dir)
    else:
        sys.exit("unknown case " + case)


if __name__ == "__main__":
    main()
