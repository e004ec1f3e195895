#!/bin/sh
# Export benchmark of the command-line tool: `tolvan export` of generated
# pieces of 100 sizes (5,000 and 50,000 points, ten lines), with --grading
# rul, nest and both, against `tolvan convert` of the same piece: the wall
# time and the peak resident memory (GNU time's %e and %M), and the sizes of
# the files written, the fastest of ROUNDS runs each.
#
# Usage: bench/export.sh [BUILD_DIR] [POINTS...]
#   BUILD_DIR  a build with the tool and make_pieces (default: build/bench)
#   POINTS     the pieces' point counts (default: 5000 50000)
# Environment: TOLVAN_EXPORT_ROUNDS (default 3) runs per figure;
# TOLVAN_MAKE_PIECES another build's make_pieces.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
[ "$#" -gt 0 ] && shift
points_list=${*:-"5000 50000"}
rounds=${TOLVAN_EXPORT_ROUNDS:-3}
tool="$build/tools/tolvan"
make_pieces=${TOLVAN_MAKE_PIECES:-"$build/bench/make_pieces"}
timer=/usr/bin/time

for program in "$tool" "$make_pieces" "$timer"; do
  if [ ! -x "$program" ]; then
    echo "export.sh: $program is missing; build first:" >&2
    echo "  cmake --preset bench && cmake --build --preset bench" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvan-export.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The fastest of the rounds of one command: "seconds peak_kB".
measure() {
  best=""
  round=0
  while [ "$round" -lt "$rounds" ]; do
    "$timer" -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
      cat "$work/err" >&2
      exit 1
    }
    best=$(cat "$work/time" - <<EOT | awk 'NF == 2 { if (b == "" || $1 < b) {
        b = $1; m = $2 } } END { print b, m }'
$best
EOT
)
    round=$((round + 1))
  done
  echo "$best"
}

size_mb() {
  if [ -f "$1" ]; then
    awk -v b="$(wc -c <"$1")" 'BEGIN { printf "%.2f", b / 1e6 }'
  else
    echo "-"
  fi
}

printf '%8s %8s %10s %10s %10s %10s\n' points run seconds peak_MB DXF_MB \
  RUL_MB
for points in $points_list; do
  "$make_pieces" "$work/p$points" 1 --points "$points" --lines 10 \
    --sizes 100 >/dev/null
  input="$work/p$points/piece-00000.grd"
  set -- $(measure "$tool" convert "$input" "$work/converted.grd")
  printf '%8s %8s %10s %10.1f %10s %10s\n' "$points" convert "$1" \
    "$(echo "$2" | awk '{ print $1 / 1024 }')" - -
  for grading in rul nest both; do
    out="$work/$grading.dxf"
    set -- $(measure "$tool" export "$input" -o "$out" --units 0.1mm \
      --grading "$grading" --sample-size '#50' --no-date -q)
    rul=$(size_mb "$work/$grading.rul")
    printf '%8s %8s %10s %10.1f %10s %10s\n' "$points" "$grading" "$1" \
      "$(echo "$2" | awk '{ print $1 / 1024 }')" "$(size_mb "$out")" "$rul"
    rm -f "$out" "$work/$grading.rul"
  done
done
