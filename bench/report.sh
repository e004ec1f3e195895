#!/bin/sh
# Benchmark of the report page: COUNT small generated pieces (default 10000)
# converted with `tolvan batch --html`, the page's size (in all and per
# 1,000 pieces with a picture), the time `tolvan html` takes to make it
# again from the log, and how long headless Chromium takes to reach the
# page's load event with the table's first rows drawn
# (bench/report_load.js, the best and the median of ROUNDS loads).
#
# Usage: bench/report.sh [BUILD_DIR] [COUNT]
#   BUILD_DIR  a build with tools/tolvan and bench/make_pieces (default:
#              build/bench)
#   COUNT      number of pieces (default: 10000)
# Environment: TOLVAN_REPORT_ROUNDS (default 5) page loads; TOLVAN_CHROMIUM
# (default /usr/bin/chromium); TOLVAN_REPORT_TOOL: another tolvan to run.
# Needs node and puppeteer-core
# (cd tests/browser && npm ci).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
count=${2:-10000}
rounds=${TOLVAN_REPORT_ROUNDS:-5}
tool=${TOLVAN_REPORT_TOOL:-"$build/tools/tolvan"}
make_pieces="$build/bench/make_pieces"
for program in "$tool" "$make_pieces"; do
  if [ ! -x "$program" ]; then
    echo "report.sh: $program is missing; build first:" >&2
    echo "  cmake --preset bench && cmake --build --preset bench" >&2
    exit 2
  fi
done

cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvan-report.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

"$make_pieces" "$work/src" "$count"
now() { date +%s.%N; }
start=$(now)
"$tool" batch -q --log "$work/run.jsonl" --html "$work/report.html" \
  "$work/src" "$work/dest" || true
batch_seconds=$(echo "$(now) - $start" | bc)
start=$(now)
"$tool" html -q "$work/run.jsonl" -o "$work/again.html"
html_seconds=$(echo "$(now) - $start" | bc)
pictures=$(grep -o 'class="thumb"' "$work/report.html" | wc -l)
bytes=$(wc -c <"$work/report.html")
echo "cores: $cores; pieces: $count, $pictures with a picture"
echo "batch --html: $batch_seconds s; tolvan html from the log: $html_seconds s"
echo "page: $bytes bytes; per 1,000 pieces with a picture: $((bytes * 1000 / (pictures > 0 ? pictures : 1))) bytes"
node "$root/bench/report_load.js" "$work/report.html" "$rounds"
