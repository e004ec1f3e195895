#!/bin/sh
# Batch benchmark of the command-line tool: COUNT small generated pieces
# (default 10000) converted with `tolvan batch SRC DEST --jobs N` for
# N = 1, 2, 4, ... up to the number of cores (and the core count itself),
# each timed on its own, with the speed-up over one job and the user and
# system CPU time of the run (with GNU time, where /usr/bin/time is one).
#
# Usage: bench/batch.sh [BUILD_DIR] [COUNT]
#   BUILD_DIR  a build of the bench preset (default: build/bench)
#   COUNT      number of pieces (default: 10000)
# Environment: TOLVAN_BATCH_ROUNDS (default 3) timed runs per job count; the
# fastest counts. TOLVAN_BATCH_TOOL: another tolvan to time (for example a
# build of main, to compare). TOLVAN_BATCH_JOBS: the job counts to run
# (default "1 2 4 ... cores"). TOLVAN_BATCH_FOLDERS (default 1): the pieces
# spread over that many folders of SRC (and so of DEST), to see what one
# folder's lock costs.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
count=${2:-10000}
rounds=${TOLVAN_BATCH_ROUNDS:-3}
tool=${TOLVAN_BATCH_TOOL:-"$build/tools/tolvan"}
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

folders=${TOLVAN_BATCH_FOLDERS:-1}
if [ "$folders" -le 1 ]; then
  "$make_pieces" "$work/src" "$count"
else
  f=0
  while [ "$f" -lt "$folders" ]; do
    # The first folders take the rest of COUNT / FOLDERS.
    n=$((count / folders + (f < count % folders ? 1 : 0)))
    "$make_pieces" "$work/src/f$f" "$n" --seed "$((f * count + 1))"
    f=$((f + 1))
  done
fi
bytes=$(du -sk "$work/src" | cut -f1)
echo "pieces: $count in $folders folder(s) of $work/src (${bytes} KiB on disk), cores: $cores"

# Seconds since the epoch with fractions (GNU date), else whole seconds.
now() { date +%s.%N 2>/dev/null | sed 's/\.N$//' || date +%s; }

# GNU time gives the CPU times of a run; without it they show as "-".
gnu_time=""
if /usr/bin/time -f %U true >/dev/null 2>&1; then gnu_time=/usr/bin/time; fi

# One untimed run warms the page cache and checks that the tool works.
"$tool" batch "$work/src" "$work/dest" --jobs "$cores" --quiet >/dev/null
rm -rf "$work/dest"

jobs_list=${TOLVAN_BATCH_JOBS:-}
if [ -z "$jobs_list" ]; then
  n=1
  while [ "$n" -lt "$cores" ]; do
    jobs_list="$jobs_list $n"
    n=$((n * 2))
  done
  jobs_list="$jobs_list $cores"
fi

printf '\n%6s %10s %12s %9s %11s %8s %8s\n' jobs seconds files/s speed-up \
  efficiency user sys
base=""
for jobs in $jobs_list; do
  best=""
  cpu="- -"
  round=0
  while [ "$round" -lt "$rounds" ]; do
    rm -rf "$work/dest"
    start=$(now)
    if [ -n "$gnu_time" ]; then
      "$gnu_time" -o "$work/cpu" -f "%U %S" \
        "$tool" batch "$work/src" "$work/dest" --jobs "$jobs" --quiet >/dev/null
    else
      "$tool" batch "$work/src" "$work/dest" --jobs "$jobs" --quiet >/dev/null
    fi
    end=$(now)
    seconds=$(echo "$start $end" | awk '{printf "%.3f", $2 - $1}')
    if [ -z "$best" ] || [ "$(echo "$seconds $best" | awk '{print ($1 < $2)}')" = 1 ]; then
      best=$seconds
      if [ -n "$gnu_time" ]; then cpu=$(tail -n 1 "$work/cpu"); fi
    fi
    round=$((round + 1))
  done
  [ -n "$base" ] || base=$best
  echo "$jobs $best $base $count $cpu" | awk '{
    printf "%6d %10.3f %12.0f %9.2f %10.0f%% %8s %8s\n", $1, $2, $4 / $2,
           $3 / $2, 100 * $3 / $2 / $1, $5, $6 }'
done
