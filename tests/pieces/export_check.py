#!/usr/bin/env python3
"""Checks exports (DXF + RUL) against the grade files they describe, with
readers none of the exporter's code: ezdxf for the DXF, a RUL reader and a
reader of the grade file's fixed columns of this script's own.

For every case it rebuilds every size of every line from the DXF geometry
and the RUL (and from every block of a nest) and compares each position with
the one the grade file holds, exactly, in integers of the file unit. Points
the grade file leaves ungraded are placed by the display rule (an
implementation of this script's own); with --rules file they are compared
in the sample size only, since a receiver interpolates them, and the
export's warning must give the largest distance of a receiver's linear
interpolation from the grade file's positions ("stderr": the export's
standard error). It also checks
the structure: ezdxf reads the file, every "# n" has its POINT where the
flavour puts it and a RULE, every RULE a point, NUMBER OF SIZES = SIZE LIST
length = pairs per rule, and every byte is printable ASCII or CR LF.

With "render" set in a case, LibreCAD draws the DXF (dxf2pdf, then pdftoppm)
and the picture must be dark along the boundary of every block.

Usage: export_check.py MANIFEST.json [REPORT]   (Debian's /usr/bin/python3)

The manifest is a list of cases:
  {"name": ..., "dxf": path, "rul": path or null, "grd": path of the grade
   file described (the converted file, or the input when it needs no
   conversion), "unit": "0.1mm", "flavour": "astm"|"aama",
   "grading": "rul"|"nest"|"both", "grade_all": bool (false: --rules file),
   "stderr": the export's standard error,
   "sample": 1-based size index or null (the base size),
   "boundary": line type or null, "layers": {"G": 7, ...},
   "sizes": the sizes exported, the first of the grade file's, or null for
   all of them (a piece of one size is exported as one),
   "render": bool, "refused": bool (the export refused the piece for want
   of a boundary: the check confirms it has none)}
Prints one line per difference and a summary; exits 1 when there is any.
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
from decimal import Decimal

import ezdxf

INT32_MIN = -(2 ** 31)
INT32_MAX = 2 ** 31 - 1


# --- The grade file, read by its columns (docs/format.md) -------------------

def field(line, first, width):
    return line[first - 1:first - 1 + width]


def number_or_blank(line, first, width):
    text = field(line, first, width)
    if len(text) < width or text[-1] == " ":
        return -1
    return int(text)


class Point:
    def __init__(self, line):
        self.number = number_or_blank(line, 1, 5)
        self.rule = number_or_blank(line, 6, 5)
        self.code = field(line, 11, 10)
        self.x = int(field(line, 21, 10))
        self.y = int(field(line, 31, 10))
        self.type = field(line, 46, 1) or " "
        word = field(line, 51, 6)
        self.closure = 0 if word[:1] == "N" else 1 if word[:1] == "O" else 2


class GradeFile:
    """A grade file as written: lines of points, sizes, and the position of
    every graded point (one with a rule number) in every size."""

    def __init__(self, path):
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        rows = text.replace("\r\n", "\n").split("\n")
        self.header = rows[0]
        self.lines = []  # [type, closed, [Point]]
        current = []
        i = 1
        while not rows[i].startswith("0" * 40):
            p = Point(rows[i])
            i += 1
            if p.closure == 2:  # A closing record ends the line.
                self.lines.append([p.type, True, current])
                current = []
                continue
            current.append(p)
            if p.closure == 1:
                self.lines.append([p.type, False, current])
                current = []
        if current:
            self.lines.append([current[0].type, False, current])
        i += 1
        count = int(field(rows[i], 51, 6))
        i += 1
        self.sizes = []
        while len(self.sizes) < count:
            row = rows[i]
            i += 1
            for k in range(min(10, count - len(self.sizes))):
                self.sizes.append(row[6 * k:6 * k + 6].strip(" \t"))
        graded = [p for _, _, pts in self.lines for p in pts if p.rule != -1]
        # Rule numbers as the writer gives them: 1, 2, 3, ... in record order
        # (the file's own for a converted file; a file that needs no
        # conversion may repeat them).
        for rule, p in enumerate(graded, 1):
            p.written_rule = rule
            p.positions = []
        self.rule_count = len(graded)
        for _ in range(count):
            for p in graded:
                row = rows[i]
                i += 1
                p.positions.append((int(field(row, 21, 10)),
                                    int(field(row, 31, 10))))


def interpolate(prev, dp, point, nxt, dq):
    """The growth InterpolateGrowth gives `point` (output/interpolate.cc's
    arithmetic, written again): a similarity transform of the segment from
    `prev` to `nxt`. None when it does not fit 32 bits."""
    if prev is None:
        return dq if nxt is not None else (0, 0)
    if nxt is None:
        return dp
    if dp == (0, 0) and dq == (0, 0):
        return (0, 0)
    ux, uy = nxt.x - prev.x, nxt.y - prev.y
    vx, vy = (dq[0] - dp[0]) + ux, (dq[1] - dp[1]) + uy
    rx, ry = point.x - prev.x, point.y - prev.y
    px, py = prev.x + dp[0], prev.y + dp[1]
    m = (float(ux) * ux + float(uy) * uy) + 0.00001
    a = (float(ux) * vx + float(uy) * vy) / m
    b = (float(ux) * vy - float(uy) * vx) / m
    x = (rx * a - ry * b) + px
    y = (ry * a + rx * b) + py
    out = []
    for v, base in ((x, point.x), (y, point.y)):
        if not (INT32_MIN - 1 < v < INT32_MAX + 1):
            return None
        offset = math.trunc(v) - base
        if not (INT32_MIN <= offset <= INT32_MAX):
            return None
        out.append(offset)
    return tuple(out)


def display_positions(grade):
    """Every point's position in every size: graded points as the file holds
    them, the others by the display rule between their nearest graded
    neighbours on the line."""
    n = len(grade.sizes)
    for _, closed, pts in grade.lines:
        refs = [i for i, p in enumerate(pts) if p.rule != -1]
        for i, p in enumerate(pts):
            if p.rule != -1:
                continue
            before = [j for j in refs if j < i]
            after = [j for j in refs if j > i]
            prev = pts[before[-1]] if before else (pts[refs[-1]] if refs
                                                   else None)
            nxt = (pts[after[0]] if after else
                   pts[refs[0]] if closed and refs else None)
            p.positions = []
            for k in range(n):
                dp = ((prev.positions[k][0] - prev.x,
                       prev.positions[k][1] - prev.y) if prev else None)
                dq = ((nxt.positions[k][0] - nxt.x,
                       nxt.positions[k][1] - nxt.y) if nxt else None)
                g = interpolate(prev, dp, p, nxt, dq)
                if g is None:
                    raise ValueError("display rule out of range")
                p.positions.append((p.x + g[0], p.y + g[1]))


def described_lines(grade):
    """The lines as an export describes them: an open line whose last point
    repeats the first in base and every size is closed, without the copy."""
    lines = []
    for typ, closed, pts in grade.lines:
        pts = list(pts)
        if (not closed and len(pts) >= 2 and (pts[0].x, pts[0].y) ==
                (pts[-1].x, pts[-1].y) and pts[0].positions ==
                pts[-1].positions):
            closed = True
            pts = pts[:-1]
        if pts:
            lines.append((typ, closed, pts))
    return lines


def area2(pts):
    """Twice the area at the base positions, without sign."""
    s = 0
    for i, p in enumerate(pts):
        q = pts[(i + 1) % len(pts)]
        s += p.x * q.y - q.x * p.y
    return abs(s)


def choose_boundary(lines, boundary):
    def largest(takes):
        best, best_area = None, -1
        for i, (typ, closed, pts) in enumerate(lines):
            if closed and len(pts) >= 3 and takes(typ):
                a = area2(pts)
                if a > best_area:
                    best, best_area = i, a
        return best
    if boundary is not None:
        return largest(lambda t: t == boundary)
    chosen = largest(lambda t: t == " ")
    return chosen if chosen is not None else largest(lambda t: True)


# --- The RUL, read by this script ------------------------------------------

RUL_KEYS = {"AUTHOR", "PRODUCT", "VERSION", "CREATION DATE", "CREATION TIME",
            "UNITS", "GRADE RULE TABLE", "NUMBER OF SIZES", "SIZE LIST",
            "SAMPLE SIZE", "RULE"}


def read_rul(path, problems):
    with open(path, "rb") as f:
        raw = f.read()
    check_bytes(raw, path, problems)
    text = raw.decode("ascii", "replace")
    header, rules, order, current = {}, {}, [], None
    ended = False
    for line in text.replace("\r\n", "\n").split("\n"):
        stripped = line.strip()
        if not stripped:
            continue
        if ended:
            problems.append(f"{path}: text after END")
        key, _, value = stripped.partition(":")
        key = key.strip().upper()
        if stripped.upper() == "END":
            ended = True
            continue
        if key == "RULE":
            m = re.match(r"DELTA\s+(\d+)(.*)$", value.strip())
            if not m:
                problems.append(f"{path}: bad rule line {stripped!r}")
                continue
            current = int(m.group(1))
            if current in rules:
                problems.append(f"{path}: rule {current} twice")
            rules[current] = []
            order.append(current)
            rest = m.group(2)
            if rest.strip():
                rules[current].extend(pairs_of(rest, path, problems))
            continue
        if not header and not rules and key not in RUL_KEYS:
            header["VERSION LINE"] = stripped
            continue
        if current is None and ":" in stripped:
            header[key] = value.strip()
            continue
        if current is None:
            problems.append(f"{path}: a header line without a key: "
                            f"{stripped!r}")
            continue
        rules[current].extend(pairs_of(stripped, path, problems))
    if not ended:
        problems.append(f"{path}: no END")
    return header, rules, order


def pairs_of(text, path, problems):
    numbers = [t for t in re.split(r"[,\s]+", text.strip()) if t]
    for t in numbers:
        if re.fullmatch(r"-0(\.0*)?", t):
            problems.append(f"{path}: negative zero {t!r}")
    if len(numbers) % 2:
        problems.append(f"{path}: half a pair in {text!r}")
    values = [Decimal(t) for t in numbers]
    return [(values[i], values[i + 1]) for i in range(0, len(values) - 1, 2)]


def check_bytes(raw, path, problems):
    i = 0
    while i < len(raw):
        b = raw[i]
        if b == 13 and i + 1 < len(raw) and raw[i + 1] == 10:
            i += 2
            continue
        if not 0x20 <= b <= 0x7E:
            problems.append(f"{path}: byte 0x{b:02X} at offset {i}")
            return
        i += 1


# --- The check of one case --------------------------------------------------

COPY_LAYERS = {"1": "84", "8": "85", "11": "86", "14": "87"}


def exact(value):
    return Decimal(repr(float(value)))


def unit_of(text):
    m = re.fullmatch(r"\s*([0-9.]+)\s*(mm|cm|in)\s*", text, re.I)
    length = Decimal(m.group(1))
    name = m.group(2).lower()
    return (length * 10 if name == "cm" else length,
            "ENGLISH" if name == "in" else "METRIC")


def to_units(value, unit, what, problems):
    count = value / unit
    if count != count.to_integral_value():
        problems.append(f"{what}: {value} is no whole number of units")
        return None
    return int(count)


def keyed_texts(entities):
    texts = {}
    for e in entities:
        if e.dxftype() == "TEXT" and ":" in e.dxf.text:
            key, _, value = e.dxf.text.partition(":")
            texts[key.strip().lower()] = value.strip()
    return texts


def parse_block(block, flavour, graded, name, problems):
    """The lines of a block (polylines, copies checked and passed over) and
    their grade points in order: [[layer, closed, [(x, y)], [((x, y), rule,
    point layer)], copied]]."""
    entities = list(block)
    lines = []
    grade_texts = 0
    for i, e in enumerate(entities):
        kind = e.dxftype()
        if kind == "POLYLINE":
            vertices = [(exact(v.dxf.location[0]), exact(v.dxf.location[1]))
                        for v in e.vertices]
            layer = e.dxf.layer
            if lines and layer == COPY_LAYERS.get(lines[-1][0]) and \
                    flavour == "astm":
                if vertices != lines[-1][2] or e.is_closed != lines[-1][1]:
                    problems.append(f"{name}: copy on {layer} differs")
                lines[-1][4] = True
                continue
            if layer in COPY_LAYERS.values():
                problems.append(f"{name}: polyline on {layer} copies nothing")
                continue
            lines.append([layer, e.is_closed, vertices, [], False])
        elif kind == "TEXT" and re.fullmatch(r"#\s*\d+", e.dxf.text.strip()):
            grade_texts += 1
        elif kind == "POINT":
            if not graded:
                problems.append(f"{name}: a POINT in a size block")
                continue
            if not lines:
                problems.append(f"{name}: a POINT before any line")
                continue
            at = (exact(e.dxf.location[0]), exact(e.dxf.location[1]))
            layer = e.dxf.layer
            if layer not in ("2", "3"):
                problems.append(f"{name}: POINT on layer {layer}")
            j = i - 1 if flavour == "astm" else i + 1
            text = entities[j] if 0 <= j < len(entities) else None
            want_layer = lines[-1][0] if flavour == "astm" else layer
            if (text is None or text.dxftype() != "TEXT" or
                    not re.fullmatch(r"# \d+", text.dxf.text) or
                    text.dxf.layer != want_layer or
                    (exact(text.dxf.insert[0]),
                     exact(text.dxf.insert[1])) != at):
                problems.append(f"{name}: POINT at {at} on {layer} without "
                                f"its '# n' text on {want_layer} "
                                f"{'before' if flavour == 'astm' else 'after'}"
                                " it")
                continue
            lines[-1][3].append((at, int(text.dxf.text[2:]), layer))
    for line in lines:
        if line[0] in COPY_LAYERS and flavour == "astm" and not line[4]:
            problems.append(f"{name}: no copy of a polyline on {line[0]}")
    points = sum(len(line[3]) for line in lines)
    if grade_texts != points:
        problems.append(f"{name}: {grade_texts} '# n' texts for {points} "
                        "grade points")
    return lines


def attach(line, rules, where, problems):
    """The vertex of each grade point of `line`: grade points follow their
    line's vertices in order, each at its vertex's position; where several
    later vertices share the position, the one the grade file gives that
    rule. {vertex: (rule, point layer)}."""
    attached, cursor = {}, 0
    vertices = line[2]
    for at, rule, layer in line[3]:
        found = [v for v in range(cursor, len(vertices)) if vertices[v] == at]
        if not found:
            problems.append(f"{where}: grade point # {rule} at {at} is no "
                            "later vertex of its line")
            continue
        chosen = next((v for v in found if rules[v] == rule), found[0])
        attached[chosen] = (rule, layer)
        cursor = chosen + 1
    return attached


def receiver_deviation(lines, got_lines, attached, rules, n, unit):
    """What a receiver does with the vertices that carry no rule: it moves
    each by the displacements of the nearest graded vertices before and
    after it along the line (around a closed line's end), mixed by arc
    length in the DXF's geometry; by the one there is where there is one;
    not at all where the line has none. Returns the largest distance, in
    the DXF's length, from the grade file's position, with its line, vertex
    and size (0-based): {(line, vertex, size): distance} for the vertices
    without a rule."""
    every = {}
    for i, (_, closed, pts) in enumerate(lines):
        geometry = [(float(x), float(y)) for x, y in got_lines[i][2]]
        count = len(geometry)
        graded = sorted(attached[i])
        steps = [math.dist(geometry[v], geometry[(v + 1) % count])
                 for v in range(count)]

        def walk(a, b):
            total, v = 0.0, a
            while v != b:
                total += steps[v]
                v = (v + 1) % count
            return total
        for v in range(count):
            if v in attached[i]:
                continue
            before = [g for g in graded if g < v]
            after = [g for g in graded if g > v]
            a = before[-1] if before else (graded[-1] if closed and graded
                                           else None)
            b = after[0] if after else (graded[0] if closed and graded
                                        else None)
            if a is not None and b is not None:
                span = walk(a, b) if a != b else sum(steps)
                share = walk(a, v) / span if span > 0 else 0.0
            for k in range(n):
                def moved(g):
                    dx, dy = rules[attached[i][g][0]][k]
                    return float(dx), float(dy)
                if a is None and b is None:
                    d = (0.0, 0.0)
                elif a is None or b is None:
                    d = moved(a if a is not None else b)
                else:
                    da, db = moved(a), moved(b)
                    d = (da[0] + share * (db[0] - da[0]),
                         da[1] + share * (db[1] - da[1]))
                want = pts[v].positions[k]
                distance = math.dist(
                    (geometry[v][0] + d[0], geometry[v][1] + d[1]),
                    (want[0] * float(unit), want[1] * float(unit)))
                every[(i, v, k)] = distance
    return every


DEVIATION_WARNING = re.compile(
    r"(\d+) point\(s\) carry no rule: .* up to ([0-9.]+) (mm|in) from "
    r"where the converted file has them \(line (\d+), point (\d+), size "
    r"([^)]*)\)")


def check_deviation(name, every, stderr, system, sizes, problems):
    """The export's warning must give the largest distance a receiver's
    interpolation makes, to its decimals, and a point where it is that
    large."""
    found = DEVIATION_WARNING.search(stderr or "")
    worst = max(every.values()) if every else None
    places = 2 if system == "METRIC" else 4
    if worst is None or round(worst, places) == 0:
        if found and float(found.group(2)) > 0:
            problems.append(f"{name}: a deviation warning, but a receiver "
                            "puts every point where the file has it")
        return
    if not found:
        problems.append(f"{name}: a receiver's interpolation is "
                        f"{worst:.{places}f} off, and no warning says so")
        return
    figure = float(found.group(2))
    if abs(figure - worst) > 0.6 * 10 ** -places:
        problems.append(f"{name}: the warning says {figure}, a receiver's "
                        f"interpolation is {worst:.{places + 2}f} off")
    line, vertex = int(found.group(4)) - 1, int(found.group(5)) - 1
    named = [d for (i, v, k), d in every.items()
             if (i, v) == (line, vertex) and sizes[k] == found.group(6)]
    if not named or abs(named[0] - worst) > 0.6 * 10 ** -places:
        problems.append(f"{name}: the warning names line {line + 1} point "
                        f"{vertex + 1} size {found.group(6)}, which a "
                        f"receiver puts {named[0] if named else None} off; "
                        f"the largest is {worst}")


def check_case(case):
    """One export: a piece, or a style ("grds": the pieces' grade files in
    order), whose pieces are checked one by one, each against its own
    blocks and its rules, numbered after the pieces before it."""
    if not case.get("grds"):
        found, count, _, _ = check_piece(case)
        return found, count
    problems, compared, offset, seen = [], 0, 0, set()
    for i, grd in enumerate(case["grds"]):
        piece = dict(case, grd=grd, name=f"{case['name']} piece {i + 1}")
        found, count, offset, rules = check_piece(piece, i, offset)
        problems.extend(found)
        compared += count
        if seen & rules:
            problems.append(f"{piece['name']}: rules {sorted(seen & rules)} "
                            "are an earlier piece's too")
        seen |= rules
    if case.get("rul"):
        _, rules, order = read_rul(case["rul"], problems)
        if len(order) != len(set(order)):
            problems.append(f"{case['name']}: a rule number repeats")
        if set(rules) != seen:
            problems.append(f"{case['name']}: RULEs without a point: "
                            f"{sorted(set(rules) - seen)}")
    return problems, compared


def check_piece(case, index=0, offset=0):
    """Piece `index` of an export, its rule numbers after `offset`. Returns
    the differences, the positions compared, its last rule number (or
    `offset`) and the rules its grade points carry."""
    problems = []
    name = case["name"]
    style_of = bool(case.get("grds"))
    unit, system = unit_of(case["unit"])
    grade = GradeFile(case["grd"])
    display_positions(grade)
    lines = described_lines(grade)
    # A piece of one size is exported as one: the converted file's second
    # size is the conversion's copy of the first.
    n = case.get("sizes") or len(grade.sizes)
    grade.sizes = grade.sizes[:n]
    if case.get("refused"):
        # The export refused the piece: it must have no boundary.
        if any(closed and len(pts) >= 3 for _, closed, pts in lines):
            problems.append(f"{name}: refused, but it has a closed line of "
                            "three points or more")
        return problems, 0, offset, set()
    grading = case.get("grading", "rul")
    flavour = case.get("flavour", "astm")
    grade_all = case.get("grade_all", False)

    # The sample size: the given one, else the first in which every graded
    # point is at its base.
    if case.get("sample"):
        sample = case["sample"] - 1
    else:
        at_base = [k for k in range(n) if all(
            p.positions[k] == (p.x, p.y) for _, _, pts in grade.lines
            for p in pts if p.rule != -1)]
        sample = at_base[0]
    boundary = choose_boundary(lines, case.get("boundary"))
    layers = case.get("layers", {})
    expected_layers = ["1" if i == boundary else str(layers.get(t, 8))
                       for i, (t, _, _) in enumerate(lines)]
    # Rule numbers: the file's, and with --grade-all new ones after them.
    next_rule = offset + grade.rule_count
    expected_rules = []
    for _, _, pts in lines:
        rules = []
        for p in pts:
            if p.rule != -1:
                rules.append(offset + p.written_rule)
            elif grade_all:
                next_rule += 1
                rules.append(next_rule)
            else:
                rules.append(None)
        expected_rules.append(rules)
    last_rule = max([offset] + [r for rs in expected_rules for r in rs
                                if r is not None])

    with open(case["dxf"], "rb") as f:
        check_bytes(f.read(), case["dxf"], problems)
    try:
        doc = ezdxf.readfile(case["dxf"])
    except Exception as error:  # noqa: BLE001 - any refusal is a failure
        return ([f"{name}: ezdxf cannot read {case['dxf']}: {error}"], 0,
                last_rule, set())
    blocks = [b for b in doc.blocks if b.name[:1] not in ("*", "$")]
    inserts = [e for e in doc.modelspace() if e.dxftype() == "INSERT"]
    if [e.dxf.name for e in inserts] != [b.name for b in blocks]:
        problems.append(f"{name}: the INSERTs do not name every block once")
    # A style's pieces one after the other, each its piece block and its
    # size blocks.
    per_piece = (grading != "nest") + (n if grading != "rul" else 0)
    if len(blocks) != per_piece * len(case.get("grds") or [1]):
        problems.append(f"{name}: {len(blocks)} blocks, wanted {per_piece} "
                        "a piece")
    blocks = blocks[index * per_piece:(index + 1) * per_piece]
    for e in inserts:
        if e.dxf.layer != "1" or tuple(e.dxf.insert)[:2] != (0, 0):
            problems.append(f"{name}: INSERT of {e.dxf.name} not at 0,0 on 1")
    style = keyed_texts(doc.modelspace())
    if style.get("number of sizes") != str(n):
        problems.append(f"{name}: Number of Sizes: {style.get('number of sizes')}")
    if style.get("units") != system:
        problems.append(f"{name}: Units: {style.get('units')}")
    compared = 0

    def compare(got, want, what):
        nonlocal compared
        compared += 1
        x = to_units(got[0], unit, what + " x", problems)
        y = to_units(got[1], unit, what + " y", problems)
        if (x, y) != want:
            problems.append(f"{what}: ({x}, {y}) in units, the grade file "
                            f"says {want}")

    def check_geometry(block_lines, size, where):
        if len(block_lines) != len(lines):
            problems.append(f"{where}: {len(block_lines)} lines for "
                            f"{len(lines)}")
            return False
        for i, ((typ, closed, pts), got) in enumerate(zip(lines, block_lines)):
            if got[0] != expected_layers[i]:
                problems.append(f"{where} line {i + 1}: layer {got[0]}, "
                                f"wanted {expected_layers[i]}")
            if got[1] != closed or len(got[2]) != len(pts):
                problems.append(f"{where} line {i + 1}: closed {got[1]} with "
                                f"{len(got[2])} vertices, wanted {closed} "
                                f"with {len(pts)}")
                return False
            for v, p in enumerate(pts):
                compare(got[2][v], p.positions[size],
                        f"{where} line {i + 1} vertex {v + 1}")
        return True

    block_index = 0
    if grading != "nest":
        header, rules, order = read_rul(case["rul"], problems)
        sizes = header.get("SIZE LIST", "").split()
        if header.get("NUMBER OF SIZES") != str(n) or len(sizes) != n:
            problems.append(f"{name}: NUMBER OF SIZES "
                            f"{header.get('NUMBER OF SIZES')}, SIZE LIST "
                            f"{len(sizes)}, sizes {n}")
        if header.get("UNITS") != system:
            problems.append(f"{name}: UNITS {header.get('UNITS')}")
        want_version = ("ASTM" if flavour == "astm" else "AAMA")
        if not header.get("VERSION LINE", "").startswith(want_version):
            problems.append(f"{name}: version line "
                            f"{header.get('VERSION LINE')!r}")
        sample_name = header.get("SAMPLE SIZE")
        if sample_name not in sizes or sizes.index(sample_name) != sample:
            problems.append(f"{name}: SAMPLE SIZE {header.get('SAMPLE SIZE')}"
                            f", wanted size {sample + 1}")
        if style.get("sample size") != header.get("SAMPLE SIZE"):
            problems.append(f"{name}: Sample Size: text differs from the RUL")
        for rule, pairs in rules.items():
            if len(pairs) != n:
                problems.append(f"{name}: rule {rule} has {len(pairs)} pairs")
        if order != sorted(order):
            problems.append(f"{name}: rules out of order")
        piece = blocks[0]
        block_index = 1
        got_lines = parse_block(piece, flavour, True, piece.name, problems)
        texts = keyed_texts(piece)
        for key in ("piece name", "size", "quantity"):
            if key not in texts:
                problems.append(f"{name}: no '{key}:' text in {piece.name}")
        if check_geometry(got_lines, sample, piece.name):
            seen = set()
            for i, (typ, closed, pts) in enumerate(lines):
                attached = attach(got_lines[i], expected_rules[i],
                                  f"{piece.name} line {i + 1}", problems)
                for v, p in enumerate(pts):
                    want = expected_rules[i][v]
                    got = attached.get(v)
                    where = f"{piece.name} line {i + 1} vertex {v + 1}"
                    if (got[0] if got else None) != want:
                        problems.append(f"{where}: rule {got}, wanted {want}")
                        continue
                    if got is None:
                        continue
                    corner = "N" in p.code
                    if got[1] != ("2" if corner else "3"):
                        problems.append(f"{where}: POINT on {got[1]}")
                    seen.add(want)
                    if want not in rules or len(rules[want]) != n:
                        problems.append(f"{where}: no RULE {want}")
                        continue
                    for k in range(n):
                        dx, dy = rules[want][k]
                        vx, vy = got_lines[i][2][v]
                        compare((vx + dx, vy + dy), p.positions[k],
                                f"{where} rule {want} size {grade.sizes[k]}")
            if set(rules) != seen and not style_of:
                problems.append(f"{name}: RULEs without a point: "
                                f"{sorted(set(rules) - seen)}")
            every = [attach(got_lines[i], expected_rules[i], "", [])
                     for i in range(len(lines))]
            off = receiver_deviation(lines, got_lines, every, rules, n,
                                     unit)
            if grade_all and off:
                problems.append(f"{name}: a rule on every vertex, yet "
                                f"{len(off)} positions are interpolated")
            elif not grade_all:
                check_deviation(name, off, case.get("stderr"), system,
                                sizes, problems)
    if grading != "rul":
        size_blocks = blocks[block_index:]
        if len(size_blocks) != n:
            problems.append(f"{name}: {len(size_blocks)} size blocks for {n} "
                            "sizes")
        prefix = None
        for k, block in enumerate(size_blocks[:n]):
            texts = keyed_texts(block)
            size = texts.get("size")
            piece_block = blocks[0].name if grading == "both" else None
            if piece_block and block.name != piece_block + "_" + str(size):
                problems.append(f"{name}: size block {block.name} for size "
                                f"{size}")
            if prefix is None:
                prefix = block.name[:len(block.name) - len(str(size))]
            elif block.name != prefix + str(size):
                problems.append(f"{name}: size block {block.name}")
            got_lines = parse_block(block, flavour, False, block.name,
                                    problems)
            check_geometry(got_lines, k, block.name)
        check_nest_colours(name, size_blocks[:n], sample, problems)
        check_size_texts(name, size_blocks[:n], problems)
    if case.get("render") and index == 0:
        problems.extend(render_problems(case["dxf"], doc, name))
    wanted = {r for rs in expected_rules for r in rs if r is not None}
    return problems, compared, last_rule, (wanted if grading != "nest"
                                           else set())


def check_nest_colours(name, blocks, sample, problems):
    """Each size block of a nest in one indexed colour (group 62 on every
    entity), the sample size's 7 and no other's, the sizes told apart: the
    first twelve others differ from each other, and neighbours always."""
    colours = []
    for block in blocks:
        found = {e.dxf.color for e in block}
        if len(found) != 1 or not 1 <= min(found) <= 255:
            problems.append(f"{name}: block {block.name} has colours "
                            f"{sorted(found)}, wanted one index 1-255")
        colours.append(min(found) if found else None)
    for k, colour in enumerate(colours):
        if (colour == 7) != (k == sample):
            problems.append(f"{name}: size block {k + 1} has colour {colour}"
                            f"; the sample size is {sample + 1}, in 7")
    others = [c for k, c in enumerate(colours) if k != sample]
    if len(set(others[:12])) != len(others[:12]) or any(
            a == b for a, b in zip(colours, colours[1:])):
        problems.append(f"{name}: sizes share a colour: {colours}")


def check_size_texts(name, blocks, problems):
    """No two Size: texts of a nest overlap, nor any of them a line of any
    size: each text's box is taken as wide as its characters are high
    (wider than the glyphs of any font LibreCAD draws them in)."""
    boxes = []
    segments = []
    for block in blocks:
        for e in block:
            if e.dxftype() == "TEXT" and e.dxf.text.lower().startswith(
                    "size:"):
                x, y = float(e.dxf.insert[0]), float(e.dxf.insert[1])
                h = float(e.dxf.height)
                boxes.append((x, y, x + h * len(e.dxf.text), y + h,
                              e.dxf.text))
            elif e.dxftype() == "POLYLINE":
                pts = [(float(v.dxf.location[0]), float(v.dxf.location[1]))
                       for v in e.vertices]
                if e.is_closed:
                    pts.append(pts[0])
                segments.extend(zip(pts, pts[1:]))
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]:
                problems.append(f"{name}: '{a[4]}' and '{b[4]}' overlap")
    for box in boxes:
        for p, q in segments:
            if segment_meets_box(p, q, box):
                problems.append(f"{name}: '{box[4]}' lies on a line from "
                                f"{p} to {q}")
                break


def segment_meets_box(p, q, box):
    """Whether the segment p-q meets the box (x0, y0, x1, y1, ...): clipped
    to it, coordinate by coordinate."""
    low, high = 0.0, 1.0
    for start, delta, lo, hi in ((p[0], q[0] - p[0], box[0], box[2]),
                                 (p[1], q[1] - p[1], box[1], box[3])):
        if delta == 0:
            if not lo <= start <= hi:
                return False
            continue
        t0, t1 = (lo - start) / delta, (hi - start) / delta
        low, high = max(low, min(t0, t1)), min(high, max(t0, t1))
        if low > high:
            return False
    return True


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P5" and parts[3] == b"255", path
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][-width * height:]


def render_problems(path, doc, name):
    """LibreCAD's picture of the DXF (fitted to the page) must be dark along
    the boundary of every inserted block. The drawing's left and bottom
    edges are its lines' (texts run right and up from their points), so
    the picture's dark box fixes the transform up to the scale, which is
    searched for."""
    with tempfile.TemporaryDirectory() as folder:
        # dxf2pdf writes the PDF beside the DXF, under its stem.
        dxf = os.path.join(folder, "drawing.dxf")
        pdf = os.path.join(folder, "drawing.pdf")
        shutil.copyfile(path, dxf)
        subprocess.run(["env", "QT_QPA_PLATFORM=offscreen", "timeout", "120",
                        "librecad", "dxf2pdf", "-a", "-f", "20,20,20,20",
                        "-o", pdf, dxf],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(pdf):
            return [f"{name}: LibreCAD drew no PDF of {path}"]
        picture = os.path.join(folder, "drawing")
        subprocess.run(["pdftoppm", "-gray", "-r", "72", "-singlefile", pdf,
                        picture], check=True)
        width, height, pixels = read_pgm(picture + ".pgm")
    # Drawn is anything darker than the white sheet: a nest's sizes are in
    # colours, whose greys are light (orange is 150, cyan 179).
    dark = [i for i, b in enumerate(pixels) if b < 230]
    if not dark:
        return [f"{name}: LibreCAD's picture of {path} is blank"]
    left = min(i % width for i in dark)
    right = max(i % width for i in dark)
    top = min(i // width for i in dark)
    bottom = max(i // width for i in dark)
    # The outlines to find (the boundary's segments that have length), and
    # two guesses of what fixes the drawing's left and bottom edges: every
    # line and POINT, or only those that have length (LibreCAD may draw a
    # line collapsed onto one point in a size as a dot, or not at all).
    outlines = []
    points = []
    lengthy = []
    collapsed = []
    for insert in doc.modelspace().query("INSERT"):
        block = doc.blocks.get(insert.dxf.name)
        points.extend((float(e.dxf.location[0]), float(e.dxf.location[1]))
                      for e in block.query("POINT"))
        for e in block.query("POLYLINE"):
            vertices = [(float(v.dxf.location[0]), float(v.dxf.location[1]))
                        for v in e.vertices]
            if len(set(vertices)) < 2:
                collapsed.extend(vertices)
                continue
            lengthy.extend(vertices)
            if e.dxf.layer == "1":
                outlines.append(vertices)
    if not outlines:
        return []  # Every outline is a point: there is nothing to see.
    samples = []
    for outline in outlines:
        for i, a in enumerate(outline):
            b = outline[(i + 1) % len(outline)]
            if a == b:
                continue
            samples.extend((a[0] + (b[0] - a[0]) * t / 10,
                            a[1] + (b[1] - a[1]) * t / 10) for t in range(10))
    samples = samples[::max(1, len(samples) // 2000)]  # Enough to judge.

    def best_hits(every):
        gx0, gx1 = min(p[0] for p in every), max(p[0] for p in every)
        gy0, gy1 = min(p[1] for p in every), max(p[1] for p in every)

        def hits(scale):
            count = 0
            for x, y in samples:
                px = int(round(left + (x - gx0) * scale))
                py = int(round(bottom - (y - gy0) * scale))
                count += any(0 <= px + dx < width and 0 <= py + dy < height
                             and pixels[(py + dy) * width + px + dx] < 230
                             for dy in range(-2, 3) for dx in range(-2, 3))
            return count
        # Each side of the dark box gives the scale, a little too large
        # where texts reach past the lines, and roughly where the drawing is
        # a few dots. The best of a coarse search between them, then refined
        # around it (a drawing a thousand pixels wide needs steps under a
        # pixel).
        ratios = [r for r in ((right - left) / (gx1 - gx0) if gx1 > gx0 else 0,
                              (bottom - top) / (gy1 - gy0) if gy1 > gy0 else 0)
                  if r > 0]
        if not ratios:
            return 0
        low, high = 0.8 * min(ratios), 1.02 * max(ratios)
        steps = int(math.log(high / low) / math.log(1.005)) + 1
        scale = max((low * 1.005 ** k for k in range(steps + 1)), key=hits)
        return max(hits(scale * (1 + f / 20000)) for f in range(-100, 101, 4))
    best = max(best_hits(lengthy + points),
               best_hits(lengthy + points + collapsed) if collapsed else 0)
    if best < 0.95 * len(samples):
        return [f"{name}: LibreCAD's picture is dark at only {best} of "
                f"{len(samples)} places along the outline"]
    return []


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    problems = []
    compared = 0
    for case in cases:
        try:
            found, count = check_case(case)
        except Exception as error:  # noqa: BLE001 - reported as a failure
            found, count = [f"{case['name']}: check failed: {error!r}"], 0
        problems.extend(found)
        compared += count
    lines = problems[:200] + [f"{len(cases)} cases, {compared} positions "
                              f"compared, {len(problems)} differences"]
    report = "\n".join(lines) + "\n"
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as out:
            out.write(report)
    sys.stdout.write(report)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
