#!/usr/bin/env python3
"""Writes the tool's man pages: tolvan(1) and tolvan-SUBCOMMAND(1).

Usage: make-man.py TOOL DOCS_DIR CHANGELOG OUT_DIR

Each page is made from the tool's own help (`tolvan --help`, `tolvan help
SUBCOMMAND`), so that it says what --help says, and from the subcommand's
part of the docs: docs/SUBCOMMAND.md when there is one, else the section of
docs/cli.md headed "`tolvan SUBCOMMAND ...`". The date of the pages is the
date of the tool's version in CHANGELOG.md, which must have an entry for it.
OUT_DIR gets NAME.1 and NAME.1.gz (compressed as Debian wants: -9, no name,
no time) for every page.
"""

import gzip
import os
import re
import subprocess
import sys

# The help wraps its lines at this many columns (tools/cli/command_line.cc).
HELP_WIDTH = 79

# Sections of the docs for developers, not for the man pages.
DEVELOPER_SECTIONS = {"Speed", "Code", "Size and speed", "How it is checked",
                      "How it is tested"}

# The sections of docs/cli.md that tolvan(1) carries.
TOOL_SECTIONS = ["Output and messages", "What the tool writes",
                 "Machine-readable output"]


def run(tool, *args):
    result = subprocess.run([tool, *args], capture_output=True, text=True,
                            check=False)
    if result.returncode != 0:
        sys.exit(f"make-man.py: {tool} {' '.join(args)} exited "
                 f"{result.returncode}: {result.stderr}")
    return result.stdout


# ---- roff text ----

def escape(text):
    """Plain text for roff: backslashes, and a leading . or '."""
    return text.replace("\\", "\\e")


def line_start(text):
    return "\\&" + text if text[:1] in (".", "'") else text


def code(text):
    """Literal text (a command, an option, a file name) in bold."""
    return "\\fB" + escape(text).replace("-", "\\-") + "\\fR"


def options_in(text):
    """Prose with its option names (--units, -o) as minus signs."""
    return re.sub(r"(?<![\w-])(--?)(?=[A-Za-z])",
                  lambda m: m.group(1).replace("-", "\\-"), text)


def code_spans(text):
    """`text` split into (is_code, part) pieces: a code span runs from a run
    of backticks to the next run of the same length, as in CommonMark."""
    pieces, start, at = [], 0, 0
    runs = list(re.finditer(r"`+", text))
    i = 0
    while i < len(runs):
        opener = runs[i]
        closer = next((k for k in range(i + 1, len(runs))
                       if len(runs[k].group()) == len(opener.group())), None)
        if closer is None:
            i += 1
            continue
        pieces.append((False, text[start:opener.start()]))
        content = text[opener.end():runs[closer].start()]
        if content.startswith(" ") and content.endswith(" ") and content.strip():
            content = content[1:-1]
        pieces.append((True, content))
        start = runs[closer].end()
        i = closer + 1
    pieces.append((False, text[start:]))
    return pieces


def inline(text):
    """Markdown inline text as roff: code spans, bold, italics, links."""
    # Bold may hold a code span: its marks become placeholders first.
    text = re.sub(r"\*\*(\S(?:.*?\S)?)\*\*", "\x01\\1\x02", text)
    out = []
    for is_code, part in code_spans(text):
        if is_code:
            out.append(code(part.replace("\x01", "**").replace("\x02", "**")))
            continue
        part = re.sub(r"!\[([^\]]*)\]\([^)]*\)", r"", part)
        part = re.sub(r"\[([^\]]*)\]\((https?://[^)]*)\)", r"\1 <\2>", part)
        part = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", part)
        part = re.sub(r"\\([|*_`\[\]#<>])", r"\1", part)
        part = escape(part)
        part = re.sub(r"(?<![\w*])\*(\S(?:[^*]*\S)?)\*(?![\w*])",
                      r"\\fI\1\\fR", part)
        out.append(options_in(part))
    return "".join(out).replace("\x01", "\\fB").replace("\x02", "\\fR")


def plain(text):
    """Markdown inline text without fonts, for a heading."""
    text = re.sub(r"[`*]", "", text)
    return escape(text)


# ---- markdown ----

def blocks(lines):
    """Markdown blocks: ("heading", level, text), ("code", lines),
    ("list", items), ("table", rows), ("para", text)."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.startswith("<!--"):
            i += 1
        elif line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            yield ("code", lines[i + 1:j])
            i = j + 1
        elif line.startswith("    "):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or
                                      not lines[j].strip()):
                j += 1
            while not lines[j - 1].strip():
                j -= 1
            yield ("code", [l[4:] for l in lines[i:j]])
            i = j
        elif line.startswith("#"):
            level = len(line) - len(line.lstrip("#"))
            yield ("heading", level, line[level:].strip())
            i += 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = re.split(r"(?<!\\)\|", lines[i].strip())[1:-1]
                cells = [c.strip().replace("\\|", "|") for c in cells]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            yield ("table", rows)
        elif re.match(r"([-*]|\d+\.) ", line):
            items = []
            while i < len(lines):
                line = lines[i]
                if re.match(r"([-*]|\d+\.) ", line):
                    items.append(line.split(" ", 1)[1].strip())
                elif line.startswith(" ") and line.strip():
                    items[-1] += " " + line.strip()
                elif (not line.strip() and i + 1 < len(lines) and
                      re.match(r"( +\S|([-*]|\d+\.) )", lines[i + 1])):
                    pass
                else:
                    break
                i += 1
            yield ("list", items)
        else:
            j = i
            while (j < len(lines) and lines[j].strip() and
                   not re.match(r"(```|#|\||([-*]|\d+\.) |<!--)", lines[j])):
                j += 1
            yield ("para", " ".join(l.strip() for l in lines[i:j]))
            i = j


def roff_blocks(lines, top):
    """The markdown `lines` as roff; headings one level below `top` become
    sections (.SH), deeper ones subsections (.SS)."""
    out = []
    for block in blocks(lines):
        kind = block[0]
        if kind == "heading":
            level, text = block[1], block[2]
            if level <= top + 1:
                out.append('.SH "' + plain(text).upper() + '"')
            else:
                out.append('.SS "' + plain(text) + '"')
        elif kind == "code":
            out += [".PP", ".RS 4", ".nf"]
            out += [line_start(escape(l)) for l in block[1]]
            out += [".fi", ".RE"]
        elif kind == "list":
            for item in block[1]:
                out += [".IP \\(bu 2", line_start(inline(item))]
        elif kind == "table":
            header, *rows = block[1]
            for row in rows:
                out += [".TP", line_start(inline(row[0]) or "\\&")]
                cells = [(h, c) for h, c in zip(header[1:], row[1:]) if c]
                for n, (head, cell) in enumerate(cells):
                    if n > 0:
                        out.append(".br")
                    text = inline(cell)
                    if len(header) > 2 and head:
                        text = plain(head) + ": " + text
                    out.append(line_start(text))
        elif kind == "para":
            text = inline(block[1])
            if text.strip():
                out += [".PP", line_start(text)]
    return out


def doc_section(text, title_start):
    """The lines of the section of `text` whose heading starts with
    `title_start`, and its heading's level."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"(#+) (.*)", line)
        if m and m.group(2).startswith(title_start):
            level = len(m.group(1))
            j = i + 1
            while j < len(lines):
                n = re.match(r"(#+) ", lines[j])
                if n and len(n.group(1)) <= level:
                    break
                j += 1
            return lines[i + 1:j], level
    return None, 0


def without_sections(lines, level, titles):
    """`lines` without the sections one level below `level` named in
    `titles`."""
    out, skipping = [], False
    for line in lines:
        m = re.match(r"(#+) (.*)", line)
        if m and len(m.group(1)) <= level + 1:
            skipping = m.group(2).strip() in titles
        if not skipping:
            out.append(line)
    return out


def split_intro(lines):
    """The paragraphs before the first heading, and the rest."""
    for i, line in enumerate(lines):
        if line.startswith("#"):
            return lines[:i], lines[i:]
    return lines, []


# ---- the help ----

def paragraphs(lines):
    """Wrapped help lines back into paragraphs: a line ended where the help
    wrapped it only when the next word would not have fitted."""
    out = []
    previous = ""
    for line in lines:
        if (out and previous.strip() and line.strip() and
                len(previous) + 1 + len(line.split()[0]) > HELP_WIDTH):
            out[-1] += " " + line.strip()
        else:
            out.append(line.strip())
        previous = line
    return [p for p in out if p]


def parse_help(text):
    """The help as ("usage", lines), ("text", paragraphs) and
    ("entries", title, [(names, description)]) parts."""
    parts = []
    chunks = re.split(r"\n\n+", text.strip("\n"))
    for chunk in chunks:
        lines = chunk.split("\n")
        if lines[0].startswith("Usage: "):
            parts.append(("usage",
                          [l.replace("Usage: ", "").strip() for l in lines]))
            continue
        # A titled list ("Options:", "Exit codes:"), perhaps after text.
        title_at = next((k for k, l in enumerate(lines)
                         if re.fullmatch(r"[A-Z][\w ]*:", l)), None)
        if title_at is None:
            parts.append(("text", paragraphs(lines)))
            continue
        if title_at > 0:
            parts.append(("text", paragraphs(lines[:title_at])))
        entries = []
        for line in lines[title_at + 1:]:
            m = re.match(r"  (\S.*?)(?: {2,}(\S.*))?$", line)
            if line.startswith("   ") and entries:
                names, description = entries[-1]
                entries[-1] = (names, (description + " " + line.strip()).strip())
            elif m:
                entries.append((m.group(1), m.group(2) or ""))
        parts.append(("entries", lines[title_at][:-1], entries))
    return parts


def synopsis(usage):
    out = []
    for line in usage:
        words = line.split(" ")
        command = [w for w in words[:2] if re.fullmatch(r"[a-z-]+", w)]
        rest = words[len(command):]
        out.append(".br")
        out.append(".B " + " ".join(command).replace("-", "\\-"))
        if rest:
            args = re.sub(r"([A-Z][A-Z_.|#]*)", r"\\fI\1\\fR",
                          escape(" ".join(rest)))
            out.append(line_start(options_in(args)))
    return out[1:]


def entry_names(names):
    """"-o, --output OUT" as bold names and an italic value."""
    out = []
    for name in names.split(", "):
        word, _, value = name.partition(" ")
        text = code(word)
        if value:
            text += " \\fI" + escape(value) + "\\fR"
        out.append(text)
    return ", ".join(out)


def help_sections(parts):
    """The help's text and lists as man sections. Returns (description,
    lists), each a list of roff lines."""
    description, lists = [], []
    for part in parts:
        if part[0] == "text":
            for paragraph in part[1]:
                description += [".PP", line_start(options_in(escape(paragraph)))]
        elif part[0] == "entries":
            title = part[1]
            name = {"Exit codes": "EXIT STATUS"}.get(title, title.upper())
            lists.append('.SH "' + name + '"')
            for names, text in part[2]:
                label = (code(names) if title in ("Exit codes", "Subcommands")
                         else entry_names(names))
                lists += [".TP", label, line_start(options_in(escape(text)))]
    return description, lists


# ---- the pages ----

def header(name, date, version, title):
    return [
        ".\\\" " + name + "(1), made by packaging/make-man.py from the tool's "
        "help and docs; do not edit.",
        '.TH "' + name.upper().replace("-", "\\-") + '" "1" "' + date +
        '" "tolvan ' + version + '" "' + title + '"',
        ".nh",
        ".ad l",
    ]


def see_also(names, this):
    refs = [".BR " + n.replace("-", "\\-") + " (1)" for n in names if n != this]
    out = [".SH \"SEE ALSO\""]
    for i, ref in enumerate(refs):
        out.append(ref + ("," if i + 1 < len(refs) else ""))
    out += [".PP", "The documentation in "
            "\\fI/usr/share/doc/tolvan/\\fR, with pictures."]
    return out


def page(name, summary, help_text, doc_lines, doc_level, date, version,
         pages):
    parts = parse_help(help_text)
    usage = next(p[1] for p in parts if p[0] == "usage")
    # The help's first line is the summary that NAME gives already.
    parts = [p for p in parts if not (p[0] == "text" and
                                      [x.lower() for x in p[1]] == [summary.lower()])]
    description, lists = help_sections(parts)
    intro, rest = split_intro(doc_lines)
    out = header(name, date, version, "TOLVAN Manual")
    out += [".SH NAME", name.replace("-", "\\-") + " \\- " + escape(summary)]
    out += [".SH SYNOPSIS"] + synopsis(usage)
    out += [".SH DESCRIPTION"] + description
    out += roff_blocks(intro, doc_level)
    out += lists
    out += roff_blocks(rest, doc_level)
    out += see_also(pages, name)
    return "\n".join(out) + "\n"


def changelog_date(changelog, version):
    with open(changelog, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"## (\S+) \((\d{4}-\d\d-\d\d)\)", line)
            if m and m.group(1) == version:
                return m.group(2)
    sys.exit(f"make-man.py: {changelog} has no entry '## {version} (DATE)'")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    tool, docs, changelog, out_dir = sys.argv[1:]
    version = run(tool, "--version").split("\n")[0].split(" ")[1]
    date = changelog_date(changelog, version)
    tool_help = run(tool, "--help")
    subcommands = [e for p in parse_help(tool_help) if p[0] == "entries"
                   and p[1] == "Subcommands" for e in p[2] if e[0] != "help"]
    pages = ["tolvan"] + ["tolvan-" + n for n, _ in subcommands]
    with open(os.path.join(docs, "cli.md"), encoding="utf-8") as f:
        cli_doc = f.read()

    made = {}
    lines = []
    for title in TOOL_SECTIONS:
        section, level = doc_section(cli_doc, title)
        if section is None:
            sys.exit(f"make-man.py: docs/cli.md has no section '{title}'")
        lines += ["#" * level + " " + title] + section
    # The page's intro: the first paragraph of docs/cli.md and its table of
    # the subcommands (what follows is about the page's examples).
    intro, _ = split_intro(cli_doc.splitlines()[1:])
    fences = [i for i, line in enumerate(intro) if line.startswith("```")]
    intro = intro[:fences[1] + 1] if len(fences) > 1 else intro
    made["tolvan"] = page("tolvan", "convert and check grade files, export "
                          "and import graded pieces", tool_help,
                          intro + lines, 1, date, version, pages)
    for name, summary in subcommands:
        own = os.path.join(docs, name + ".md")
        if os.path.exists(own):
            with open(own, encoding="utf-8") as f:
                doc = f.read().splitlines()
            doc_lines, level = doc[1:], 1
        else:
            doc_lines, level = doc_section(cli_doc, "`tolvan " + name)
            if doc_lines is None:
                doc_lines, level = [], 1
        doc_lines = without_sections(doc_lines, level, DEVELOPER_SECTIONS)
        summary = summary[0].lower() + summary[1:]
        made["tolvan-" + name] = page("tolvan-" + name, summary,
                                      run(tool, "help", name), doc_lines,
                                      level, date, version, pages)

    os.makedirs(out_dir, exist_ok=True)
    for name, text in made.items():
        path = os.path.join(out_dir, name + ".1")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        with open(path + ".gz", "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                               compresslevel=9, mtime=0) as f:
                f.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
