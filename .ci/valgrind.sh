#!/usr/bin/env bash
# Runs the end-to-end tests, the reliability tests and the fuzz replays of the
# default build under Valgrind's memcheck, side by side; any error or leak
# fails.
#   TOLVAN_VALGRIND_BUILD_DIR  build folder of the default preset (default
#                              build/default; configured when missing)
#   TOLVAN_VALGRIND_JOBS       binaries run at once (default: the cores)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOLVAN_VALGRIND_BUILD_DIR:-build/default}"
[ -f "$build/CMakeCache.txt" ] || cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target tolvan_e2e_tests \
  tolvan_reliability_tests tolvan_oom_tests tolvan_fuzz_replays
# The seed folders of the grade-file fuzz replays (fuzz/seed_folders.txt).
mapfile -t seeds < <(grep -v '^#' fuzz/seed_folders.txt)

# The out-of-memory test brings its own operator new and delete; valgrind
# must leave them alone (nouserintercepts) and watch the malloc under them.
memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full
          --errors-for-leak-kinds=definite,indirect,possible
          --child-silent-after-fork=yes
          --soname-synonyms=somalloc=nouserintercepts)

# Each binary runs on its own (valgrind runs a program on one core at a
# time), as many side by side as there are cores; each writes its log and
# its exit status beside it, and the failures are shown at the end.
parallel="${TOLVAN_VALGRIND_JOBS:-$(nproc)}"
logs=()
run() {
  local log
  log="$build/valgrind-$(basename "$1").log"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "valgrind: $*"
  rm -f "$log.status"
  {
    if "${memcheck[@]}" "$@" >"$log" 2>&1; then
      echo 0 >"$log.status"
    else
      echo "$?" >"$log.status"
    fi
  } &
  logs+=("$log")
}

# The tests look for their fixtures by absolute path and work in temporary
# folders, so they run from anywhere.
run "$build/tests/e2e/tolvan_e2e_tests"
run "$build/tests/reliability/tolvan_reliability_tests"
run "$build/tests/reliability/tolvan_oom_tests"
mapfile -t targets <"$build/fuzz/targets.txt"
for target in "${targets[@]}"; do
  # A target with a folder fuzz/corpus/<target> (the interchange readers)
  # reads other files than grade files and replays that folder only, as
  # .ci/fuzz.sh and the replay tests do.
  if [ -d "fuzz/corpus/$target" ]; then
    run "$build/fuzz/tolvan_fuzz_${target}_replay" "fuzz/corpus/$target"
  else
    run "$build/fuzz/tolvan_fuzz_${target}_replay" "${seeds[@]}"
  fi
done
wait

status=0
for log in "${logs[@]}"; do
  if [ "$(cat "$log.status" 2>/dev/null)" != 0 ]; then
    status=1
    echo "valgrind: FAILED, $log:"
    grep -E "FAILED|Failure|==[0-9]+==" "$log" | head -60
  fi
done
exit "$status"
