#!/usr/bin/env python3
"""Re-runs the examples of a page of the tool's docs and compares their output.

Usage: scripts/check-cli-docs.py --tool PATH [--docs docs/cli.md] [--update]

The pages: docs/cli.md, docs/export.md, docs/import.md and docs/render.md.
Every fenced block of the page whose lines start with "$ " is a session:
each "$ COMMAND" line is run with sh in a scratch folder laid out for the
page (PAGES below: copies of examples/ and test fixtures, and files that a
test script writes), with the tool's folder first on PATH. The lines after
it, up to "[exit N]", the next "$ " line or the end of the block, are its
standard output and standard error together; N is its exit code, and a
command without "[exit N]" must exit 0. The commands of a page run one after
another in the same folder, so a later example sees the files an earlier
one wrote; "$ export NAME=VALUE" sets NAME for the page's later commands.

Compared loosely: durations ("0.01 s"), the order of batch's progress lines
("[3/7] ..."), and what the page leaves out: a line "..." stands for any
number of lines, and "..." within a line for any text. A page's pictures
(render.md's) are the files its examples write, compared byte for byte with
those in docs/. With --update the page's differing examples (and pictures)
are rewritten with the real output instead.

A block right after the line "<!-- check-cli-docs: skip -->" is not run:
its examples need what this script cannot give (another user's folder, a
user without root's rights); the text before it says how they were made.
Exits 0 when every example matches, 1 otherwise, and 77 (skipped) when a
page needs a program that is not installed (ezdxf, rsvg-convert).
"""
import argparse
import difflib
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The scratch folder of each page: the files its examples run on ("layout":
# scratch path -> repository path), the folders it starts with, the commands
# that make the files the tool makes ("prepare", run before the examples,
# which must succeed), the cases of
# tests/.../import_ezdxf.py it writes ("generated": case -> {scratch path:
# file the case writes}), the programs it needs ("needs", with a Python
# module as "python3:NAME"), and its pictures (scratch path -> repository
# path).
PAGES = {
    "cli.md": {
        "layout": {
            "pieces/bodice_front.grd": "examples/bodice_front.grd",
            "pieces/pocket_one_size.grd": "examples/pocket_one_size.grd",
            "pieces/style_line.grd": "examples/style_line.grd",
            "pieces/old/CLEAN.GRD": "tests/fixtures/e2e/clean.grd",
            "pieces/old/road.grd": "tests/fixtures/e2e/road.grd",
            "pieces/old/empty.grd": "tests/fixtures/e2e/empty.grd",
            "pieces/old/torn.grd": "tests/fixtures/e2e/long_point_record.grd",
            "pieces/old/inter.grd": "tests/fixtures/e2e/inter_marked.grd",
            # Outside pieces/, so that the examples over pieces/ do not
            # meet it.
            "more/numbers.grd": "tests/fixtures/e2e/numbers_run_out.grd",
        },
    },
    "export.md": {
        "layout": {
            "bodice_front.grd": "examples/bodice_front.grd",
            "pocket_one_size.grd": "examples/pocket_one_size.grd",
            # The folder of the batch example: a piece to convert, one that
            # needs no conversion, and one without a boundary.
            "src/bodice_front.grd": "examples/bodice_front.grd",
            "src/sub/style_line.grd": "examples/style_line.grd",
        },
        # And a piece that needs no conversion: the converted bodice.
        "prepare": ["tolvan convert bodice_front.grd src/sub/as_loaded.grd"],
    },
    "import.md": {
        "layout": {
            "bodice_front.grd": "examples/bodice_front.grd",
            "front_36.dxf": "tests/fixtures/import/valentina/astm/size_36.dxf",
            "front_38.dxf": "tests/fixtures/import/valentina/astm/size_38.dxf",
            "front_40.dxf": "tests/fixtures/import/valentina/astm/size_40.dxf",
        },
        "generated": {
            "astm": {"front.dxf": "piece.dxf", "front.rul": "piece.rul"},
        },
        "needs": ["python3:ezdxf"],
    },
    "render.md": {
        "layout": {
            "examples/bodice_front.grd": "examples/bodice_front.grd",
            "examples/pocket_one_size.grd": "examples/pocket_one_size.grd",
        },
        "folders": ["docs"],
        "needs": ["rsvg-convert"],
        "pictures": {
            name: name for name in (
                "docs/bodice_front.svg", "docs/bodice_front.png",
                "docs/bodice_front_before.png", "docs/bodice_front_diff.png",
                "docs/pocket_one_size.png")
        },
    },
}

# The Python with ezdxf, as the import tests run it.
PYTHON = "/usr/bin/python3"
SKIPPED = 77

EXIT = re.compile(r"^\[exit (\d+)\]$")
DURATION = re.compile(r"\b\d+\.\d\d s\b")
PROGRESS = re.compile(r"^\[\d+/(\d+)\] (.*)$")


SKIP = "<!-- check-cli-docs: skip -->"


def sessions(lines):
    """Yields (first, last) line indices of each fenced block of commands,
    but for the blocks marked to be skipped."""
    start = None
    for i, line in enumerate(lines):
        if line.startswith("```"):
            if start is None:
                start = i + 1
            else:
                skipped = start >= 2 and lines[start - 2].strip() == SKIP
                if not skipped and any(
                        l.startswith("$ ") for l in lines[start:i]):
                    yield start, i
                start = None


def examples(lines, first, last):
    """Yields (command line index, command, expected lines, end index, exit
    code, whether the page shows it) for the examples between `first` and
    `last`; the end index is that of the "[exit N]" line, or of the line
    after the output when there is none."""
    i = first
    while i < last:
        if not lines[i].startswith("$ "):
            i += 1
            continue
        command = lines[i][2:]
        j = i + 1
        while (j < last and not EXIT.match(lines[j])
               and not lines[j].startswith("$ ")):
            j += 1
        if j < last and EXIT.match(lines[j]):
            yield (i, command, lines[i + 1:j], j,
                   int(EXIT.match(lines[j]).group(1)), True)
            i = j + 1
        else:
            yield i, command, lines[i + 1:j], j, 0, False
            i = j


def pattern(line):
    """The regular expression of an expected line: "..." within it stands
    for any text."""
    return re.compile(".*".join(re.escape(part) for part in line.split("...")))


def matches(expected, got):
    """True when `got` is `expected`, a line "..." of which stands for any
    number of lines."""
    patterns = [None if line == "..." else pattern(line) for line in expected]
    # reach[j]: the expected lines so far can stand for got[:j].
    reach = [True] + [False] * len(got)
    for p in patterns:
        step = [False] * (len(got) + 1)
        for j in range(len(got) + 1):
            if p is None:
                step[j] = reach[j] or (j > 0 and step[j - 1])
            else:
                step[j] = j > 0 and reach[j - 1] and bool(
                    p.fullmatch(got[j - 1]))
        reach = step
    return reach[len(got)]


def normalised(lines):
    """The lines with durations blurred and runs of progress lines sorted
    without their counters."""
    out = []
    run = []
    for line in lines + [None]:
        match = PROGRESS.match(line) if line is not None else None
        if match:
            run.append(f"[#/{match.group(1)}] {match.group(2)}")
            continue
        out.extend(sorted(run))
        run = []
        if line is not None:
            out.append(DURATION.sub("#.## s", line))
    return out


def environment(tool_dir):
    """The environment the examples start with: the tool first on PATH, the
    C locale, and none of the variables that change the tool's output."""
    env = dict(os.environ)
    env["PATH"] = tool_dir + os.pathsep + env.get("PATH", "")
    env["LC_ALL"] = "C"
    for name in ("NO_COLOR", "COLUMNS", "TOLVAN_JOBS", "SOURCE_DATE_EPOCH"):
        env.pop(name, None)
    return env


def run(command, folder, env):
    done = subprocess.run(["sh", "-c", command], cwd=folder, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    text = done.stdout.decode("utf-8", "backslashreplace")
    return text.splitlines(), done.returncode


EXPORT = re.compile(r"^export ([A-Za-z_][A-Za-z0-9_]*)=(.*)$")


def missing(needs):
    """The first of the programs (or "python3:MODULE") that is missing."""
    for need in needs:
        if need.startswith("python3:"):
            module = need.split(":", 1)[1]
            probe = subprocess.run([PYTHON, "-c", f"import {module}"],
                                   stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            if probe.returncode != 0:
                return f"{PYTHON} with {module}"
        elif shutil.which(need) is None:
            return need
    return None


def lay_out(page, folder):
    """Fills the scratch folder with the page's files."""
    for target, source in page.get("layout", {}).items():
        os.makedirs(os.path.join(folder, os.path.dirname(target)),
                    exist_ok=True)
        shutil.copyfile(os.path.join(ROOT, source),
                        os.path.join(folder, target))
    for name in page.get("folders", []):
        os.makedirs(os.path.join(folder, name), exist_ok=True)
    generated = page.get("generated", {})
    if not generated:
        return
    script = glob.glob(os.path.join(ROOT, "tests", "*", "import_ezdxf.py"))
    if len(script) != 1:
        raise SystemExit("tests/*/import_ezdxf.py: not found once")
    for case, files in generated.items():
        out = tempfile.mkdtemp(prefix="tolvan-docs-case-")
        try:
            subprocess.run([PYTHON, script[0], case, out], check=True)
            for target, made in files.items():
                shutil.copyfile(os.path.join(out, made),
                                os.path.join(folder, target))
        finally:
            shutil.rmtree(out, ignore_errors=True)


def check_pictures(page, folder, docs, update):
    """Compares the pictures the examples wrote with the repository's;
    returns how many differ."""
    failures = 0
    for made, kept in page.get("pictures", {}).items():
        made_path = os.path.join(folder, made)
        kept_path = os.path.join(ROOT, kept)
        if not os.path.exists(made_path):
            print(f"{docs}: the examples wrote no {made}")
            failures += 1
            continue
        with open(made_path, "rb") as f:
            got = f.read()
        with open(kept_path, "rb") as f:
            if f.read() == got:
                continue
        failures += 1
        if update:
            shutil.copyfile(made_path, kept_path)
            print(f"{kept}: rewritten with the tool's picture")
        else:
            print(f"{kept}: not the picture the examples draw ({made})")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the built tolvan")
    parser.add_argument("--docs", default=os.path.join(ROOT, "docs", "cli.md"))
    parser.add_argument("--update", action="store_true",
                        help="rewrite the page with the real output")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    if not os.access(tool, os.X_OK):
        raise SystemExit(f"{tool}: not an executable")
    page = PAGES.get(os.path.basename(args.docs))
    if page is None:
        raise SystemExit(f"{args.docs}: not one of the pages: "
                         + ", ".join(sorted(PAGES)))
    absent = missing(page.get("needs", []))
    if absent:
        print(f"{args.docs}: skipped: its examples need {absent}")
        return SKIPPED

    with open(args.docs, encoding="utf-8") as f:
        lines = f.read().split("\n")
    tool_dir = tempfile.mkdtemp(prefix="tolvan-docs-bin-")
    folder = tempfile.mkdtemp(prefix="tolvan-docs-")
    failures = 0
    checked = 0
    try:
        os.symlink(tool, os.path.join(tool_dir, "tolvan"))
        lay_out(page, folder)
        env = environment(tool_dir)
        for command in page.get("prepare", []):
            got, got_code = run(command, folder, env)
            if got_code != 0:
                raise SystemExit(f"{args.docs}: preparing the examples: "
                                 f"{command}: exit {got_code}\n"
                                 + "\n".join(got))
        replacements = []
        for first, last in sessions(lines):
            for at, command, expected, end, code, shown in examples(
                    lines, first, last):
                variable = EXPORT.match(command)
                if variable:
                    values = shlex.split(variable.group(2))
                    env[variable.group(1)] = values[0] if values else ""
                    got, got_code = [], 0
                else:
                    got, got_code = run(command, folder, env)
                checked += 1
                if (matches(normalised(expected), normalised(got))
                        and got_code == code):
                    continue
                failures += 1
                replacements.append((at + 1, end, shown, got, got_code))
                print(f"{args.docs}:{at + 1}: $ {command}")
                if got_code != code:
                    print(f"  exit {got_code}, the page says {code}")
                for line in difflib.unified_diff(expected, got, "the page",
                                                 "the tool", lineterm=""):
                    print("  " + line)
        failures += check_pictures(page, folder, args.docs, args.update)
        if args.update and replacements:
            for begin, end, shown, got, got_code in reversed(replacements):
                exit_line = ([f"[exit {got_code}]"]
                             if shown or got_code != 0 else [])
                lines[begin:end + (1 if shown else 0)] = got + exit_line
            with open(args.docs, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            print(f"{args.docs}: rewritten with the tool's output")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(tool_dir, ignore_errors=True)
    if checked == 0:
        raise SystemExit(f"{args.docs}: no examples found")
    print(f"{checked} examples, {failures} different")
    return 1 if failures and not args.update else 0


if __name__ == "__main__":
    sys.exit(main())
