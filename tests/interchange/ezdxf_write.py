#!/usr/bin/env python3
"""Writes a graded piece as a DXF file with ezdxf's own R12 writer, for our
reader to read: a block with a closed outline (POLYLINE), grade points
(POINT) with their "# n" texts (TEXT) before and after them, an internal
line, a grain LINE and a drill hole (CIRCLE, which our reader keeps as
another entity), inserted at 0,0, and style texts in the model space.

Usage: ezdxf_write.py OUT.dxf   (run with Debian's /usr/bin/python3)
"""
import sys

import ezdxf


def main():
    doc = ezdxf.new("R12")
    block = doc.blocks.new(name="BODICE_FRONT")
    outline = [(0, 0), (250.5, 0), (250.5, 400.25), (125.125, 480),
               (0.1, 1 / 3 + 400)]
    block.add_polyline2d(outline, close=True, dxfattribs={"layer": "1"})
    for number, (x, y) in enumerate(outline[:3], start=1):
        # ASTM: the text on the outline's layer before its point.
        block.add_text(f"# {number}", dxfattribs={
            "layer": "1", "insert": (x, y), "height": 2.5})
        block.add_point((x, y), dxfattribs={"layer": "2"})
    # AAMA: a curve point and its text after it on the point's layer.
    block.add_point(outline[3], dxfattribs={"layer": "3"})
    block.add_text("# 4", dxfattribs={
        "layer": "3", "insert": outline[3], "height": 2.5})
    block.add_polyline2d([(50, 100), (200, 100.005)],
                         dxfattribs={"layer": "8"})
    block.add_line((125, 50), (125, 350), dxfattribs={"layer": "7"})
    block.add_circle((100, 200), 2.5, dxfattribs={"layer": "13"})
    block.add_text("Piece Name: BODICE_FRONT", dxfattribs={
        "layer": "1", "insert": (20, 200), "height": 5})
    block.add_text("Size: 38", dxfattribs={
        "layer": "1", "insert": (20, 190), "height": 5})

    space = doc.modelspace()
    space.add_blockref("BODICE_FRONT", (0, 0), dxfattribs={"layer": "1"})
    for k, text in enumerate(["Style Name: S1", "Sample Size: 38",
                              "Units: METRIC", "Number of Sizes: 3"]):
        space.add_text(text, dxfattribs={
            "layer": "1", "insert": (0, -20 - 10 * k), "height": 5})
    doc.saveas(sys.argv[1])


if __name__ == "__main__":
    main()
