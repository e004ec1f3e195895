#!/usr/bin/env bash
# Makes build/tolvan-VERSION-windows.zip, the plug-in for Windows hosts: one
# zip for both architectures, as an integrator wants it,
#   tolvan-VERSION-windows/README.txt         calling convention, report, threads
#   tolvan-VERSION-windows/LICENSE.txt
#   tolvan-VERSION-windows/include/tolvan/tolvan.h
#   tolvan-VERSION-windows/i686/tolvan.dll, tolvan_legacy.dll     (win32 preset)
#   tolvan-VERSION-windows/x86_64/tolvan.dll, tolvan_legacy.dll   (win64 preset)
# Configures the win32 and win64 presets where needed and builds only the
# DLLs; their debug information is stripped. Text files get CR LF line ends.
# Usage: packaging/windows-zip.sh   (needs scripts/install-deps.sh windows)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(tolvan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
banner() {  # the banner of edition $1 (Current, Legacy) in src/plugin/version.h
  sed -n "s/.*k$1Banner\[\] *= *\"\([^\"]*\)\".*/\1/p" src/plugin/version.h
}
name=tolvan-$version-windows
mkdir -p build
zip=$PWD/build/$name.zip
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/$name
mkdir -p "$root/include/tolvan"

for arch in i686:win32 x86_64:win64; do
  folder=${arch%%:*} preset=${arch#*:}
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" >"build/$preset-configure.log" 2>&1 ||
      { tail -20 "build/$preset-configure.log"; exit 1; }
  fi
  cmake --build "build/$preset" --target tolvan tolvan_legacy >/dev/null
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "build/$preset/CMakeCache.txt")
  mkdir -p "$root/$folder"
  for dll in tolvan.dll tolvan_legacy.dll; do
    "$strip" --strip-debug -o "$root/$folder/$dll" "build/$preset/bin/$dll"
  done
done

crlf() { sed 's/\r$//; s/$/\r/' "$1"; }
crlf include/tolvan/tolvan.h >"$root/include/tolvan/tolvan.h"
crlf LICENSE >"$root/LICENSE.txt"
sed -e "s/@VERSION@/$version/" -e "s/@BANNER@/$(banner Current)/" \
    -e "s/@LEGACY_BANNER@/$(banner Legacy)/" packaging/windows/README.txt |
  sed 's/\r$//; s/$/\r/' >"$root/README.txt"

rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")
echo "$zip"
