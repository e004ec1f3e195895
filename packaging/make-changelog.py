#!/usr/bin/env python3
"""Writes the Debian changelog of the package from CHANGELOG.md.

Usage: make-changelog.py CHANGELOG.md VERSION MAINTAINER OUT

Every "## VERSION (YYYY-MM-DD)" section becomes an entry, its "- " items
the entry's lines. CHANGELOG.md must have an entry for VERSION (the
project's version) and it must be the first. OUT is written compressed as
Debian wants (gzip -9, no name, no time).
"""

import datetime
import gzip
import re
import sys
import textwrap


def entries(text):
    current = None
    for line in text.splitlines():
        m = re.match(r"## (\S+) \((\d{4}-\d\d-\d\d)\)\s*$", line)
        if m:
            current = {"version": m.group(1), "date": m.group(2), "items": []}
            yield current
        elif current is not None and line.startswith("- "):
            current["items"].append(line[2:].strip())
        elif current is not None and line.startswith("  ") and current["items"]:
            current["items"][-1] += " " + line.strip()


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, version, maintainer, out = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        found = list(entries(f.read()))
    if not found or found[0]["version"] != version:
        sys.exit(f"make-changelog.py: the first entry of {source} must be "
                 f"'## {version} (YYYY-MM-DD)', the project's version")
    lines = []
    for entry in found:
        lines.append(f"tolvan ({entry['version']}) unstable; urgency=medium")
        lines.append("")
        for item in entry["items"]:
            item = item.replace("`", "")
            lines += textwrap.wrap(item, width=76, initial_indent="  * ",
                                   subsequent_indent="    ",
                                   break_on_hyphens=False)
        day = datetime.datetime.strptime(entry["date"], "%Y-%m-%d")
        stamp = day.replace(tzinfo=datetime.timezone.utc).strftime(
            "%a, %d %b %Y %H:%M:%S +0000")
        lines += ["", f" -- {maintainer}  {stamp}", ""]
    text = "\n".join(lines)
    with open(out, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                           compresslevel=9, mtime=0) as f:
            f.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
