#!/usr/bin/env bash
# CI for the packages: makes the source archive of HEAD and checks it;
# builds the Debian package in the default build (of a fresh clone, in CI),
# and checks it with tests/package/check-deb.sh
# (installed with apt-get where CI=true, else unpacked); makes the zip of
# the Windows DLLs from the win32 and win64 presets and checks it.
# Usage: bash .ci/package.sh   (from anywhere; exits non-zero on any failure)
set -uo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
stage() { echo; echo "=== package: $* ($((SECONDS - start)) s)"; }
results=()
failed=0
record() {  # record NAME STATUS
  if [ "$2" -eq 0 ]; then results+=("ok    $1"); else results+=("FAIL  $1"); failed=1; fi
}
mkdir -p build
log=build/package.log
: >"$log"

stage "install"
scripts/install-deps.sh base package >>"$log" 2>&1
record "install" $?

stage "source archive"
if { [ -f build/default/CMakeCache.txt ] || cmake --preset default >>"$log" 2>&1; } &&
    cmake --build --preset default --target source_archive >>"$log" 2>&1; then
  archive=$(ls build/default/tolvan-*.tar.gz)
  bash tests/package/check-source-archive.sh "$archive" .
  record "source archive" $?
else
  tail -20 "$log"
  record "source archive" 1
fi

# CI runs on a fresh clone, so the quick start's default build is a build
# of the commit as a fresh clone has it: the package is made there rather
# than in a second build of the same sources.
stage "Debian package, built in the default build"
deb=
tree=$PWD
if { [ -f build/default/CMakeCache.txt ] || cmake --preset default >>"$log" 2>&1; } &&
    cmake --build --preset default --target package >>"$log" 2>&1; then
  deb=$(ls build/default/tolvan_*.deb)
  echo "$deb"
  record "build the .deb" 0
else
  tail -30 "$log"
  record "build the .deb" 1
fi

if [ -n "$deb" ]; then
  stage "Debian package: lintian, install, run, client, man, completion, removal"
  bash tests/package/check-deb.sh "$deb" "$tree"
  record "check the .deb" $?
fi

stage "Windows zip"
if scripts/install-deps.sh windows >>"$log" 2>&1 &&
    zip=$(packaging/windows-zip.sh 2>>"$log"); then
  export TOLVAN_WINEPREFIX="$PWD/build/wineprefix"
  bash tests/package/check-windows-zip.sh "$zip" .
  record "Windows zip" $?
  WINEPREFIX="$TOLVAN_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
else
  tail -20 "$log"
  record "Windows zip" 1
fi

echo
echo "=== package: summary ($((SECONDS - start)) s)"
printf '%s\n' "${results[@]}"
exit $failed
