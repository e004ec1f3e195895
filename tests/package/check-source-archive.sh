#!/usr/bin/env bash
# Checks the source archive (target source_archive): every file of the
# commit and nothing else, under tolvan-VERSION/, so no build or test output
# (build/, Testing/, CMakeCache.txt, objects, packages, Wine prefixes).
# Usage: check-source-archive.sh ARCHIVE SOURCE_DIR
set -uo pipefail
archive=$1 source_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^project(tolvan VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
prefix=tolvan-$version/
[ "$(basename "$archive")" = "tolvan-$version.tar.gz" ] ||
  fail "archive named $(basename "$archive")"
listing=$(tar -tzf "$archive") || { echo "FAIL: tar cannot read $archive"; exit 1; }
files=$(grep -v '/$' <<<"$listing" | sort)

outside=$(grep -v "^$prefix" <<<"$listing" | head -3)
[ -z "$outside" ] || fail "entries outside $prefix: $outside"
for file in CMakeLists.txt CMakePresets.json LICENSE CHANGELOG.md README.md \
    include/tolvan/tolvan.h packaging/make-man.py tests/package/check-deb.sh; do
  grep -qx "$prefix$file" <<<"$files" || fail "no $file"
done
junk=$(grep -E "^$prefix(build|Testing)/|/(CMakeCache\.txt|CTestTestfile\.cmake|__pycache__/.*|wineprefix/.*)$|\.(o|a|so|dll|exe|deb|zip|pyc)$|^$prefix\.git/" <<<"$files" |
       head -5)
[ -z "$junk" ] || fail "build or test output: $junk"
if git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
  committed=$(git -C "$source_dir" ls-tree -r --name-only HEAD | sed "s:^:$prefix:" | sort)
  [ "$files" = "$committed" ] ||
    fail "the archive's files are not the commit's: $(diff <(echo "$committed") <(echo "$files") | head -5)"
fi

if [ "$failures" -gt 0 ]; then
  echo "source archive: $failures check(s) failed"
  exit 1
fi
echo "source archive: $(wc -l <<<"$files") files, all checks passed"
