#!/bin/sh
# Import benchmark of the command-line tool, beside bench/export.sh: the
# same generated pieces (POINTS points, ten lines, SIZES sizes) exported with
# --grading rul and --grading nest, then `tolvan import` of each export back
# to a grade file: the wall time and the peak resident memory (GNU time's %e
# and %M) of the export and of the import, the median of ROUNDS runs each,
# the ratio import / export of both, and the size of the grade file made
# (the import holds it whole until every grade file can be written).
#
# Usage: bench/import.sh [BUILD_DIR] [POINTSxSIZES...]
#   BUILD_DIR  a build with the tool and make_pieces (default: build/bench)
#   POINTSxSIZES  the pieces (default: 20000x40 50000x100)
# Environment: TOLVAN_IMPORT_ROUNDS (default 5) runs per figure;
# TOLVAN_MAKE_PIECES another build's make_pieces; TOLVAN_IMPORT_TOOL another
# build's tool for the imports (the exports stay this build's).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
[ "$#" -gt 0 ] && shift
pieces=${*:-"20000x40 50000x100"}
rounds=${TOLVAN_IMPORT_ROUNDS:-5}
tool="$build/tools/tolvan"
importer=${TOLVAN_IMPORT_TOOL:-"$tool"}
make_pieces=${TOLVAN_MAKE_PIECES:-"$build/bench/make_pieces"}
timer=/usr/bin/time

for program in "$tool" "$importer" "$make_pieces" "$timer"; do
  if [ ! -x "$program" ]; then
    echo "import.sh: $program is missing; build first:" >&2
    echo "  cmake --preset bench && cmake --build --preset bench" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvan-import.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The median of the rounds of one command: "seconds peak_kB" (each figure's
# own median).
measure() {
  : >"$work/rounds"
  round=0
  while [ "$round" -lt "$rounds" ]; do
    "$timer" -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
      cat "$work/err" >&2
      exit 1
    }
    cat "$work/time" >>"$work/rounds"
    round=$((round + 1))
  done
  seconds=$(awk 'NF == 2 { print $1 }' "$work/rounds" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  peak=$(awk 'NF == 2 { print $2 }' "$work/rounds" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "$seconds $peak"
}

mb() {
  awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'
}

printf '%10s %5s %9s %9s %9s %9s %7s %7s %9s %9s\n' piece run export_s \
  export_MB import_s import_MB time_x peak_x input_MB grade_MB
for piece in $pieces; do
  points=${piece%x*}
  sizes=${piece#*x}
  "$make_pieces" "$work/p$piece" 1 --points "$points" --lines 10 \
    --sizes "$sizes" >/dev/null
  input="$work/p$piece/piece-00000.grd"
  # The sample size: the middle one, by its place in the size table, as
  # export.sh picks it.
  sample="#$((sizes / 2))"
  for grading in rul nest; do
    dxf="$work/$grading.dxf"
    # shellcheck disable=SC2046
    set -- $(measure "$tool" export "$input" -o "$dxf" --units 0.1mm \
      --grading "$grading" --sample-size "$sample" --no-date -q)
    export_s=$1
    export_kb=$2
    inputs="$dxf"
    [ "$grading" = rul ] && inputs="$dxf $work/$grading.rul"
    # shellcheck disable=SC2086
    bytes=$(cat $inputs | wc -c)
    # shellcheck disable=SC2046,SC2086
    set -- $(measure "$importer" import $inputs -o "$work/imported.grd" \
      --units 0.1mm -q)
    printf '%10s %5s %9s %9.1f %9s %9.1f %7.2f %7.2f %9s %9s\n' "$piece" \
      "$grading" "$export_s" "$(echo "$export_kb" | awk '{ print $1 / 1024 }')" \
      "$1" "$(echo "$2" | awk '{ print $1 / 1024 }')" \
      "$(awk -v a="$1" -v b="$export_s" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="$2" -v b="$export_kb" 'BEGIN { print a / b }')" \
      "$(mb "$bytes")" "$(mb "$(wc -c <"$work/imported.grd")")"
    rm -f "$dxf" "$work/$grading.rul" "$work/imported.grd"
  done
done
