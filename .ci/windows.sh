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

# Tests of the suite that cannot pass on Windows as written, each with the
# reason; they are left out of the ctest runs below and listed in the
# summary. What they check on Linux is checked on Windows by the host cases
# (which compare texts with the CR before each LF dropped, and check that the
# line ends are CR LF).
not_on_windows_reasons=()
not_on_windows=
for entry in "${not_on_windows_reasons[@]}"; do
  not_on_windows+="${not_on_windows:+|}${entry%%::*}"
done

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
  if [ ${#not_on_windows_reasons[@]} -gt 0 ]; then
    echo "left out of the GoogleTest runs under Wine:"
    for entry in "${not_on_windows_reasons[@]}"; do
      echo "  ${entry%%::*}"
      echo "      ${entry#*::}"
    done
  fi
  echo "windows: $passed passed, $fails failed"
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
# server alive between programs; it is stopped when this script ends.
export TOLVAN_WINEPREFIX="$PWD/build/wineprefix"
export WINEDEBUG=-all
unset DISPLAY
stop_wine() { WINEPREFIX="$TOLVAN_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

for preset in win32 win64; do
  dir=build/$preset
  case $preset in
    win32) arch=i386 ;;
    win64) arch=x86-64 ;;
  esac

  stage "$preset: configure and build"
  if ! cmake --preset "$preset" >"build/$preset-configure.log" 2>&1; then
    tail -30 "build/$preset-configure.log"
    record "$preset: configure" 1
    continue
  fi
  # The DLLs and the host first, so that a failure in the test suite still
  # leaves them checked.
  if cmake --build "$dir" -j "$jobs" --target tolvan tolvan_legacy tolvan_host \
      >"build/$preset-build.log" 2>&1; then
    record "$preset: build DLLs and host" 0
  else
    grep -E "^FAILED|error:" "build/$preset-build.log" | cut -c1-400 | head -40
    record "$preset: build DLLs and host" 1
    continue
  fi

  stage "$preset: export and import tables"
  for edition in tolvan tolvan_legacy; do
    objdump=$(grep -m1 '^CMAKE_OBJDUMP:' "$dir/CMakeCache.txt" | cut -d= -f2-)
    sh tests/host/check_dll.sh "$objdump" "$dir/bin/$edition.dll" "$arch"
    record "$preset: $edition.dll exports and imports" $?
  done

  stage "$preset: host under Wine"
  for edition in tolvan tolvan_legacy; do
    case $edition in
      tolvan) banner="TOLVAN  8.3.0.251-20071022" ;;
      tolvan_legacy) banner="TOLVAN  8.0.0.1-20021119" ;;
    esac
    for manifest in tests/fixtures/e2e/cases.txt; do
      cmake/wine-run.sh "$TOLVAN_WINEPREFIX" "$dir/bin/tolvan_host.exe" \
        "$dir/bin/$edition.dll" --banner "$banner" --cases "$manifest" \
        --work "$dir" | tr -d '\r' | grep -v '^ok '
      record "$preset: host, $edition, $manifest" "${PIPESTATUS[0]}"
    done
  done

  stage "$preset: GoogleTest suite under Wine"
  if cmake --build "$dir" -j "$jobs" -- -k 0 >"build/$preset-build-tests.log" 2>&1; then
    record "$preset: build test suite" 0
  else
    grep -E "^FAILED|error:" "build/$preset-build-tests.log" | cut -c1-400 | head -40
    record "$preset: build test suite" 1
  fi
  if ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 120 \
      --no-tests=error ${not_on_windows:+-E "$not_on_windows"} \
      >"build/$preset-ctest.log" 2>&1; then
    tail -3 "build/$preset-ctest.log"
    record "$preset: ctest under Wine" 0
  else
    # Each failed test's output, then ctest's list of them.
    sed -n '/\*\*\*Failed\|\*\*\*Timeout\|\*\*\*Exception/,/^ *Start /p' \
      "build/$preset-ctest.log" | cut -c1-400 | head -150
    sed -n '/tests passed/,$p' "build/$preset-ctest.log"
    record "$preset: ctest under Wine" 1
  fi
done

summary
exit $failed
