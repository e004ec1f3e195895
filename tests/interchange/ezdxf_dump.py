#!/usr/bin/env python3
"""Dumps a DXF file as ezdxf reads it: one line a block and an entity, in
the format of DumpForComparison (interchange_testing.cc), every number the
shortest exact decimal of the float ezdxf read.

Usage: ezdxf_dump.py IN.dxf OUT.txt   (run with Debian's /usr/bin/python3)
"""
import sys
from decimal import Decimal

import ezdxf


def number(value):
    exact = Decimal(repr(float(value)))
    if exact == 0:
        return "0"
    return format(exact.normalize(), "f")


def xy(point):
    return number(point[0]) + " " + number(point[1])


def entity_line(owner, entity):
    kind = entity.dxftype()
    line = f"ENTITY {owner} {kind} {entity.dxf.layer}"
    if kind == "POLYLINE":
        vertices = list(entity.vertices)
        line += " closed " if entity.is_closed else " open "
        line += str(len(vertices))
        for vertex in vertices:
            line += " " + xy(vertex.dxf.location)
    elif kind == "POINT":
        line += " " + xy(entity.dxf.location)
    elif kind == "TEXT":
        line += (" " + xy(entity.dxf.insert) + " " + number(entity.dxf.height)
                 + " | " + entity.dxf.text)
    elif kind == "LINE":
        line += " " + xy(entity.dxf.start) + " " + xy(entity.dxf.end)
    elif kind == "INSERT":
        line += " " + entity.dxf.name + " " + xy(entity.dxf.insert)
    return line + "\n"


def main():
    doc = ezdxf.readfile(sys.argv[1])
    lines = []
    for block in doc.blocks:
        if block.name[:1] in ("$", "*"):  # Layout blocks.
            continue
        header = block.block
        lines.append(f"BLOCK {block.name} {header.dxf.layer} "
                     f"{xy(header.dxf.base_point)}\n")
        lines.extend(entity_line(block.name, entity) for entity in block)
    lines.extend(entity_line("*ENTITIES", entity)
                 for entity in doc.modelspace())
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write("".join(lines))


if __name__ == "__main__":
    main()
