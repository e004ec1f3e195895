#!/usr/bin/env bash
# Checks that every unit of the library and the tool stays short enough to
# read at once: no source file in src/ or tools/ over 900 lines, and no
# function over 100 lines (clang-tidy's readability-function-size, which
# counts a function's lines from its opening brace to its closing one).
# Usage: scripts/check-sizes.sh [BUILD_DIR]   (default build/default; it
# needs the folder's compile_commands.json, so build first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
max_file_lines=900
max_function_lines=100
status=0

while read -r lines file; do
  if [ "$file" != total ] && [ "$lines" -gt "$max_file_lines" ]; then
    echo "$file: $lines lines; a unit holds at most $max_file_lines"
    status=1
  fi
done < <(git ls-files 'src/*.h' 'src/*.cc' 'tools/*.h' 'tools/*.cc' |
         xargs wc -l)

if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-sizes: $build/compile_commands.json is missing: build first" >&2
  exit 2
fi
config="{CheckOptions: [{key: readability-function-size.LineThreshold, value: $max_function_lines}]}"
long=$(git ls-files 'src/*.cc' 'tools/*.cc' |
       xargs -P "$(nproc)" -n 8 clang-tidy -p "$build" --quiet \
         --checks='-*,readability-function-size' --config="$config" 2>/dev/null |
       grep -E 'warning: function .* exceeds' | sort -u || true)
if [ -n "$long" ]; then
  echo "functions over $max_function_lines lines:"
  echo "$long" | sed -E -e "s#^$PWD/##" -e "s/: warning: function (.*) exceeds.*/: \1/"
  status=1
fi
[ "$status" -eq 0 ] && echo "check-sizes: every file and function within its limit"
exit "$status"
