#!/bin/sh
# Batch benchmark of the command-line tool: COUNT small generated pieces
# (default 10000) converted with `tolvan batch SRC DEST --jobs N` for
# N = 1, 2, 4, ... up to the number of cores (and the core count itself),
# each timed on its own, with the speed-up over one job.
#
# Usage: bench/batch.sh [BUILD_DIR] [COUNT]
#   BUILD_DIR  a build of the bench preset (default: build/bench)
#   COUNT      number of pieces (default: 10000)
# Environment: TOLVAN_BATCH_ROUNDS (default 3) timed runs per job count; the
# fastest counts.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
count=${2:-10000}
rounds=${TOLVAN_BATCH_ROUNDS:-3}
tool="$build/tools/tolvan"
make_pieces="$build/bench/make_pieces"

for program in "$tool" "$make_pieces"; do
  if [ ! -x "$program" ]; then
    echo "batch.sh: $program is missing; build first:" >&2
    echo "  cmake --preset bench && cmake --build --preset bench" >&2
    exit 2
  fi
done

cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvan-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

"$make_pieces" "$work/src" "$count"
bytes=$(du -sk "$work/src" | cut -f1)
echo "pieces: $count in $work/src (${bytes} KiB on disk), cores: $cores"

# Seconds since the epoch with fractions (GNU date), else whole seconds.
now() { date +%s.%N 2>/dev/null | sed 's/\.N$//' || date +%s; }

# One untimed run warms the page cache and checks that the tool works.
"$tool" batch "$work/src" "$work/dest" --jobs "$cores" --quiet >/dev/null
rm -rf "$work/dest"

jobs_list=""
n=1
while [ "$n" -lt "$cores" ]; do
  jobs_list="$jobs_list $n"
  n=$((n * 2))
done
jobs_list="$jobs_list $cores"

printf '\n%6s %10s %12s %9s %11s\n' jobs seconds files/s speed-up efficiency
base=""
for jobs in $jobs_list; do
  best=""
  round=0
  while [ "$round" -lt "$rounds" ]; do
    rm -rf "$work/dest"
    start=$(now)
    "$tool" batch "$work/src" "$work/dest" --jobs "$jobs" --quiet >/dev/null
    end=$(now)
    seconds=$(echo "$start $end" | awk '{printf "%.3f", $2 - $1}')
    best=$(echo "$best $seconds" | awk '{ if ($1 == "" || NF == 1) print $NF;
      else if ($2 < $1) print $2; else print $1 }')
    round=$((round + 1))
  done
  [ -n "$base" ] || base=$best
  echo "$jobs $best $base $count" | awk '{
    printf "%6d %10.3f %12.0f %9.2f %10.0f%%\n", $1, $2, $4 / $2, $3 / $2,
           100 * $3 / $2 / $1 }'
done
