#!/usr/bin/env bash
# CI for the Windows DLLs: installs the mingw-w64 cross compilers and Wine,
# builds the win32 and win64 presets (both editions, the host program and the
# GoogleTest suite), checks the DLLs' export and import tables, and runs the
# host program and the test suite under Wine for both architectures.
# Usage: bash .ci/windows.sh   (from anywhere; exits non-zero on any failure)
set -uo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
stage() { echo; echo "=== windows: $* ($((SECONDS - start)) s)"; }
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The tests that need only the DLLs and the host program
# (tests/host/CMakeLists.txt): the export and import tables and the host
# cases, with the banners that each edition must return.
host_tests='^tolvan(_legacy)?[.](dll_tables|host_cases)$'

results=()
failed=0
record() {  # record NAME STATUS
  if [ "$2" -eq 0 ]; then
    results+=("ok    $1")
  else
    results+=("FAIL  $1")
    failed=1
  fi
}
summary() {
  echo
  echo "=== windows: summary ($((SECONDS - start)) s)"
  printf '%s\n' "${results[@]}"
  local passed=0 fails=0
  for r in "${results[@]}"; do
    case $r in ok*) passed=$((passed + 1)) ;; *) fails=$((fails + 1)) ;; esac
  done
  echo "windows: $passed passed, $fails failed"
}

# Builds targets (or everything) in the preset's folder; records NAME.
build_stage() {  # build_stage NAME LOG [BUILD-OPTION...]
  local name=$1 log=$2
  shift 2
  if cmake --build "$dir" -j "$jobs" "$@" >"$log" 2>&1; then
    record "$name" 0
  else
    grep -E "^FAILED|error:" "$log" | cut -c1-400 | head -40
    record "$name" 1
    return 1
  fi
}

# Runs ctest in the preset's folder; records NAME. On failure shows each
# failed test's output (without the host's lines of passed cases), then
# ctest's list of them. Either way lists the launches that Wine failed and
# cmake/wine-run.sh started again, which ctest shows only for failed tests.
ctest_stage() {  # ctest_stage NAME LOG [CTEST-OPTION...]
  local name=$1 log=$2
  shift 2
  if ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error \
      "$@" >"$log" 2>&1; then
    tail -3 "$log"
    record "$name" 0
  else
    sed -n '/\*\*\*Failed\|\*\*\*Timeout\|\*\*\*Exception/,/^ *Start /p' "$log" |
      tr -d '\r' | grep -v '^ok ' | cut -c1-400 | head -150
    sed -n '/tests passed/,$p' "$log"
    record "$name" 1
  fi
  local retried
  retried=$(grep -h '^wine-run.sh: Wine did not start' \
    "$dir/Testing/Temporary/LastTest.log" 2>/dev/null)
  if [ -n "$retried" ]; then
    echo "windows: launches that Wine failed, started again: $(wc -l <<<"$retried")"
    cut -c1-300 <<<"$retried" | head -20
  fi
}

mkdir -p build

stage "install"
if ! scripts/install-deps.sh base windows >build/windows-apt.log 2>&1; then
  tail -30 build/windows-apt.log
  record "install" 1
  summary
  exit 1
fi
record "install" 0

# One Wine prefix for both architectures (a 64-bit prefix runs 32-bit
# programs too), kept under the build folder. cmake/wine-run.sh keeps its
# server alive between programs; it is stopped when this script ends, and
# waited for, so that it has written the prefix's registry out and gone
# before anything else uses the prefix.
export TOLVAN_WINEPREFIX="$PWD/build/wineprefix"
export WINEDEBUG=-all
unset DISPLAY
stop_wine() {
  WINEPREFIX="$TOLVAN_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$TOLVAN_WINEPREFIX" wineserver -w >/dev/null 2>&1 || true
}
trap stop_wine EXIT

for preset in win32 win64; do
  dir=build/$preset

  stage "$preset: configure and build"
  if ! cmake --preset "$preset" >"build/$preset-configure.log" 2>&1; then
    tail -30 "build/$preset-configure.log"
    record "$preset: configure" 1
    continue
  fi
  # The DLLs and the host first, so that a failure in the test suite still
  # leaves them checked.
  build_stage "$preset: build DLLs and host" "build/$preset-build.log" \
    --target tolvan tolvan_legacy tolvan_host || continue

  stage "$preset: export and import tables, host under Wine"
  ctest_stage "$preset: DLL tables and host cases" "build/$preset-host.log" \
    -R "$host_tests"

  stage "$preset: GoogleTest suite under Wine"
  build_stage "$preset: build test suite" "build/$preset-build-tests.log" \
    -- -k 0
  # The host tests ran above.
  ctest_stage "$preset: ctest under Wine" "build/$preset-ctest.log" \
    --timeout 120 -E "$host_tests"
done

summary
exit $failed
