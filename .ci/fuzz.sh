#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs every target for a bounded time over
# the seed corpus, the targets side by side. Fails on any finding: a crash, a
# failed property check, a leak or a timeout. The input of a finding is kept
# in build/fuzz/findings-<target>/; copy it to tests/fixtures/regress/ (or,
# for a target with a corpus of its own, fuzz/corpus/<target>/) so that it
# runs as a regression test in every build.
#
# A target with a folder fuzz/corpus/<target> (the interchange readers) reads
# other files than grade files: it takes that folder as its seeds, its own
# dictionary fuzz/<target>.dict, and inputs of up to 16 KiB.
#
#   TOLVAN_FUZZ_SECONDS   time per target (default 90)
#   TOLVAN_FUZZ_TARGETS   targets to run (default: every target that
#                         fuzz/CMakeLists.txt builds)
#   TOLVAN_FUZZ_BUILD_DIR build folder (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${TOLVAN_FUZZ_SECONDS:-90}"
build="${TOLVAN_FUZZ_BUILD_DIR:-build/fuzz}"

cmake --preset fuzz -B "$build" >/dev/null
targets="${TOLVAN_FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}"
# Only the libFuzzer binaries of the targets that run: the replay binaries
# of this build are not run here (every build with tests replays the seeds).
binaries=()
for target in $targets; do binaries+=("tolvan_fuzz_$target"); done
cmake --build "$build" --target "${binaries[@]}"

# The seed folders (fuzz/seed_folders.txt), read only.
mapfile -t seeds < <(grep -v '^#' fuzz/seed_folders.txt)

pids=()
for target in $targets; do
  corpus="$build/corpus-$target"
  findings="$build/findings-$target"
  mkdir -p "$corpus" "$findings"
  dict=fuzz/grade_file.dict
  max_len=4096
  target_seeds=("${seeds[@]}")
  if [ -d "fuzz/corpus/$target" ]; then
    dict="fuzz/$target.dict"
    max_len=16384
    target_seeds=("fuzz/corpus/$target")
  fi
  # The first folder collects what the run finds worth keeping; the others
  # are the seeds, read only.
  "$build/fuzz/tolvan_fuzz_$target" \
    -dict="$dict" -max_len="$max_len" -timeout=10 \
    -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" \
    "$corpus" "${target_seeds[@]}" \
    >"$build/fuzz-$target.log" 2>&1 &
  pids+=("$!")
done

status=0
i=0
for target in $targets; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' \
      "$build/fuzz-$target.log" | awk '{print $2}')
    corpus_size=$(find "$build/corpus-$target" -type f | wc -l)
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no finding" \
         "(kept corpus: $corpus_size inputs)"
  else
    status=1
    echo "fuzz $target: FINDING (log: $build/fuzz-$target.log)"
    grep -E 'check failed|ERROR|SUMMARY|Test unit written|runtime error' \
      "$build/fuzz-$target.log" | head -20 || true
    ls -l "$build/findings-$target" || true
  fi
  i=$((i + 1))
done
exit "$status"
