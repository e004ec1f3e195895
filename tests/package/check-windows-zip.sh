#!/usr/bin/env bash
# Checks the zip of the Windows DLLs (packaging/windows-zip.sh):
#   - it holds exactly README.txt, LICENSE.txt, include/tolvan/tolvan.h and
#     both editions for i686 and x86_64, under tolvan-VERSION-windows/;
#   - each DLL is a PE image of its folder's architecture with the two cdecl
#     exports and no import beyond Windows' own (tests/host/check_dll.sh);
#   - the header and the licence are the repository's (with CR LF), and the
#     README names the calling convention, the report file and threads;
#   - with Wine and the presets' host programs built, each zipped DLL runs
#     the end-to-end cases and returns its edition's banner.
# Usage: check-windows-zip.sh ZIP SOURCE_DIR
set -uo pipefail
zip=$(realpath "$1")
source_dir=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^project(tolvan VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
name=tolvan-$version-windows
[ "$(basename "$zip")" = "$name.zip" ] || fail "zip named $(basename "$zip"), not $name.zip"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work" || { echo "FAIL: unzip $zip"; exit 1; }
want=$(printf '%s\n' README.txt LICENSE.txt include/tolvan/tolvan.h \
  i686/tolvan.dll i686/tolvan_legacy.dll \
  x86_64/tolvan.dll x86_64/tolvan_legacy.dll | sed "s:^:$name/:" | sort)
have=$(cd "$work" && find . -type f | sed 's:^\./::' | sort)
[ "$have" = "$want" ] || fail "the zip holds $(echo $have), not $(echo $want)"
root=$work/$name

for arch in i686:i386:i686-w64-mingw32 x86_64:x86-64:x86_64-w64-mingw32; do
  IFS=: read -r folder pe triplet <<<"$arch"
  objdump=$(command -v "$triplet-objdump" || command -v objdump)
  for dll in tolvan.dll tolvan_legacy.dll; do
    sh "$source_dir/tests/host/check_dll.sh" "$objdump" "$root/$folder/$dll" "$pe" ||
      fail "$folder/$dll"
  done
done

diff -q <(sed 's/$/\r/' "$source_dir/include/tolvan/tolvan.h") \
  "$root/include/tolvan/tolvan.h" >/dev/null || fail "the header is not include/tolvan/tolvan.h with CR LF"
diff -q <(sed 's/$/\r/' "$source_dir/LICENSE") "$root/LICENSE.txt" >/dev/null ||
  fail "LICENSE.txt is not LICENSE with CR LF"
for phrase in "__cdecl QRVGradeMain" "__cdecl QRVGradeVersion" QRVGRADE.REP \
    "current directory" "several threads" "TOLVAN $version" i686 x86_64; do
  grep -qF "$phrase" "$root/README.txt" || fail "README.txt does not say '$phrase'"
done
grep -qE '@[A-Z_]+@' "$root/README.txt" && fail "README.txt keeps a @PLACEHOLDER@"
# The banners the README names are the ones the DLLs return (below).
banner=$(sed -n 's/.*kCurrentBanner\[\] *= *"\([^"]*\)".*/\1/p' "$source_dir/src/plugin/version.h")
legacy=$(sed -n 's/.*kLegacyBanner\[\] *= *"\([^"]*\)".*/\1/p' "$source_dir/src/plugin/version.h")
grep -qF "\"$banner\"" "$root/README.txt" || fail "README.txt does not name the banner '$banner'"

# Each zipped DLL under Wine, loaded by the host program of its preset.
if command -v wine >/dev/null; then
  for arch in i686:win32 x86_64:win64; do
    folder=${arch%%:*} preset=${arch#*:}
    host=$source_dir/build/$preset/bin/tolvan_host.exe
    if [ ! -f "$host" ]; then
      echo "note: $host not built; the $folder DLLs were not run"
      continue
    fi
    for edition in tolvan tolvan_legacy; do
      want=$banner
      [ "$edition" = tolvan_legacy ] && want=$legacy
      run=$work/run-$folder-$edition
      mkdir -p "$run"
      if ! (cd "$run" &&
            sh "$source_dir/cmake/wine-run.sh" "$source_dir/build/$preset/wineprefix" \
              "$host" "$root/$folder/$edition.dll" --banner "$want" \
              --cases "$source_dir/tests/fixtures/e2e/cases.txt" --work . \
              >log 2>&1); then
        tr -d '\r' <"$run/log" | grep -v '^ok ' | tail -20
        fail "$folder/$edition.dll under Wine"
      fi
    done
  done
else
  echo "note: Wine is not installed; the DLLs were not run"
fi

if [ "$failures" -gt 0 ]; then
  echo "windows zip: $failures check(s) failed"
  exit 1
fi
echo "windows zip: all checks passed"
