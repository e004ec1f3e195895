#!/bin/sh
# Builds the bench preset and runs every benchmark: the conversion and its
# stages against the plain copy (tolvan_bench), the plug-in's conversion
# against a line copy and a block copy through files (tolvan_bench_floors),
# the peak memory in process (tolvan_bench_memory) and in fresh processes
# (tolvan_bench_rss, with the 300 MB piece on a full run), the subcommands
# as a user runs them (tolvan_bench_commands), the batch
# speed-up of the tool (batch.sh), the export against the conversion
# (export.sh) and the import against the export (import.sh).
# Everything printed also goes to build/bench/results.txt.
#
# Usage: [TOLVAN_BENCH_BEFORE=TOOL] bench/run.sh [--no-build] [--quick]
#   --no-build  use the existing build/bench
#   --quick     shorter runs (fewer repetitions, 2000 batch pieces), for a
#               smoke test; the figures are noisier
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
do_build=1
quick=0
for arg in "$@"; do
  case "$arg" in
    --no-build) do_build=0 ;;
    --quick) quick=1 ;;
    *) echo "usage: bench/run.sh [--no-build] [--quick]" >&2; exit 2 ;;
  esac
done

cd "$root"
if [ "$do_build" = 1 ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench
fi

results="$build/results.txt"
{
  echo "TOLVAN benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -srm)"
  echo "commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)," \
       "cores $(getconf _NPROCESSORS_ONLN 2>/dev/null || nproc)"
  grep -m1 'model name' /proc/cpuinfo 2>/dev/null || true
  echo
  # One core for the single-threaded benchmarks, where taskset exists; the
  # repetitions run interleaved and the summary takes the fastest of each.
  pin=""
  if command -v taskset >/dev/null 2>&1; then
    pin="taskset -c $(($(getconf _NPROCESSORS_ONLN 2>/dev/null || nproc) - 1))"
  fi
  if [ "$quick" = 1 ]; then
    $pin "$build/bench/tolvan_bench" --benchmark_min_time=0.05
  else
    $pin "$build/bench/tolvan_bench" --benchmark_repetitions=3 \
      --benchmark_enable_random_interleaving=true
  fi
  echo
  if [ "$quick" = 1 ]; then
    $pin "$build/bench/tolvan_bench_floors" --rounds 3
  else
    $pin "$build/bench/tolvan_bench_floors" --rounds 9
  fi
  echo
  $pin "$build/bench/tolvan_bench_memory"
  echo
  if [ "$quick" = 1 ]; then
    $pin "$build/bench/tolvan_bench_rss"
  else
    $pin "$build/bench/tolvan_bench_rss" --large
  fi
  echo
  # The subcommands as a user runs them; TOLVAN_BENCH_BEFORE names another
  # build's tool to run side by side.
  before=""
  if [ -n "${TOLVAN_BENCH_BEFORE:-}" ]; then
    before="--before $TOLVAN_BENCH_BEFORE"
  fi
  if [ "$quick" = 1 ]; then
    $pin "$build/bench/tolvan_bench_commands" $before --rounds 1
  else
    $pin "$build/bench/tolvan_bench_commands" $before --rounds 5
  fi
  echo
  if [ "$quick" = 1 ]; then
    TOLVAN_BATCH_ROUNDS=1 "$root/bench/batch.sh" "$build" 2000
  else
    "$root/bench/batch.sh" "$build" 10000
  fi
  echo
  if [ "$quick" = 1 ]; then
    TOLVAN_EXPORT_ROUNDS=1 "$root/bench/export.sh" "$build" 5000
  else
    "$root/bench/export.sh" "$build"
  fi
  echo
  if [ "$quick" = 1 ]; then
    TOLVAN_IMPORT_ROUNDS=1 "$root/bench/import.sh" "$build" 5000x10
  else
    "$root/bench/import.sh" "$build"
  fi
} 2>&1 | tee "$results"
echo
echo "results: $results"
