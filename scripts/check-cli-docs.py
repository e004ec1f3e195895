#!/usr/bin/env python3
"""Re-runs the examples of docs/cli.md and compares their output.

Usage: scripts/check-cli-docs.py --tool PATH [--docs docs/cli.md] [--update]

Every fenced block of the page whose lines start with "$ " is a session:
each "$ COMMAND" line is run with sh in a scratch folder laid out as the
page describes (pieces/ from examples/ and tests/fixtures/e2e/), with the
tool's folder first on PATH; the lines after it, up to "[exit N]", are its
standard output and standard error together, and N its exit code. The
commands of a page run one after another in the same folder, so a later
example sees the files an earlier one wrote.

Some things are not the same from run to run and are compared loosely:
durations ("0.01 s", and "seconds" in a JSON log), times in UTC
("2027-01-04T13:49:01.123456789Z") and the order of batch's progress lines
("[3/7] ..."). The scratch folder's absolute path is shown as /home/grading.
With --update the page is rewritten with the real output instead.

A block right after the line "<!-- check-cli-docs: skip -->" is not run:
its examples need what this script cannot give (another user's folder, a
user without root's rights); the text before it says how they were made.
Exits 0 when every example matches, 1 otherwise.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The scratch folder: the files the page's examples run on.
LAYOUT = {
    "pieces/bodice_front.grd": "examples/bodice_front.grd",
    "pieces/pocket_one_size.grd": "examples/pocket_one_size.grd",
    "pieces/style_line.grd": "examples/style_line.grd",
    "pieces/old/CLEAN.GRD": "tests/fixtures/e2e/clean.grd",
    "pieces/old/road.grd": "tests/fixtures/e2e/road.grd",
    "pieces/old/empty.grd": "tests/fixtures/e2e/empty.grd",
    "pieces/old/torn.grd": "tests/fixtures/e2e/long_point_record.grd",
    "pieces/old/inter.grd": "tests/fixtures/e2e/inter_marked.grd",
    # Outside pieces/, so that the examples over pieces/ do not meet it.
    "more/numbers.grd": "tests/fixtures/e2e/numbers_run_out.grd",
}

EXIT = re.compile(r"^\[exit (\d+)\]$")
DURATION = re.compile(r"\b\d+\.\d\d s\b")
PROGRESS = re.compile(r"^\[\d+/(\d+)\] (.*)$")
UTC_TIME = re.compile(r"\b\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z\b")
SECONDS = re.compile(r'"seconds":[0-9.eE+-]+')
# Where the examples run, as the page shows it.
SCRATCH = "/home/grading"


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
    """Yields (command line index, command, expected lines, exit line index,
    exit code) for the examples between `first` and `last`."""
    i = first
    while i < last:
        if not lines[i].startswith("$ "):
            i += 1
            continue
        command = lines[i][2:]
        j = i + 1
        while j < last and not EXIT.match(lines[j]):
            j += 1
        if j == last:
            raise SystemExit(f"docs line {i + 1}: no [exit N] after '{command}'")
        yield i, command, lines[i + 1:j], j, int(EXIT.match(lines[j]).group(1))
        i = j + 1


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
            line = DURATION.sub("#.## s", line)
            line = UTC_TIME.sub("####-##-##T##:##:##.#########Z", line)
            out.append(SECONDS.sub('"seconds":#', line))
    return out


def run(command, folder, tool_dir):
    env = dict(os.environ)
    env["PATH"] = tool_dir + os.pathsep + env.get("PATH", "")
    env["LC_ALL"] = "C"
    for name in ("NO_COLOR", "COLUMNS", "TOLVAN_JOBS"):
        env.pop(name, None)
    done = subprocess.run(["sh", "-c", command], cwd=folder, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    text = done.stdout.decode("utf-8", "backslashreplace")
    text = text.replace(os.path.realpath(folder), SCRATCH)
    text = text.replace(folder, SCRATCH)
    return text.splitlines(), done.returncode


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
    tool_dir = tempfile.mkdtemp(prefix="tolvan-docs-bin-")
    os.symlink(tool, os.path.join(tool_dir, "tolvan"))

    with open(args.docs, encoding="utf-8") as f:
        lines = f.read().split("\n")
    folder = tempfile.mkdtemp(prefix="tolvan-docs-")
    failures = 0
    checked = 0
    try:
        for target, source in LAYOUT.items():
            os.makedirs(os.path.join(folder, os.path.dirname(target)),
                        exist_ok=True)
            shutil.copyfile(os.path.join(ROOT, source),
                            os.path.join(folder, target))
        replacements = []
        for first, last in sessions(lines):
            for at, command, expected, exit_at, code in examples(
                    lines, first, last):
                got, got_code = run(command, folder, tool_dir)
                checked += 1
                replacements.append((at + 1, exit_at, got, got_code))
                if normalised(got) == normalised(expected) and got_code == code:
                    continue
                failures += 1
                print(f"{args.docs}:{at + 1}: $ {command}")
                if got_code != code:
                    print(f"  exit {got_code}, the page says {code}")
                for line in difflib.unified_diff(expected, got, "the page",
                                                 "the tool", lineterm=""):
                    print("  " + line)
        if args.update and failures:
            for begin, end, got, got_code in reversed(replacements):
                lines[begin:end + 1] = got + [f"[exit {got_code}]"]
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
