#!/usr/bin/env bash
# Checks the man pages: tolvan(1) and one page per subcommand that
# `TOOL --help` lists, no other; each renders at 80 columns without a
# warning from man or groff (groff fills the text to the width; only the
# examples' output lines are kept as they are), and names every option and argument that the
# subcommand's --help names, with the same synopsis.
# Usage: check-man.sh TOOL MAN_DIR   (MAN_DIR holds NAME.1 or NAME.1.gz)
set -uo pipefail
tool=$1 dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

page_file() {  # the file of page NAME in MAN_DIR
  for file in "$dir/$1.1" "$dir/$1.1.gz"; do
    [ -f "$file" ] && { echo "$file"; return; }
  done
}

subcommands=$("$tool" --help | sed -n '/^Subcommands:/,/^$/p' |
              grep -E '^  [a-z]' | awk '$1 != "help" {print $1}')
want=$(printf '%s\n' tolvan $(printf 'tolvan-%s\n' $subcommands) | sort)
# The pages of the tool in MAN_DIR (which may hold every page of a system).
have=$(ls "$dir" | grep -E '^tolvan(-[^.]+)?\.1(\.gz)?$' | sed 's/\.1\(\.gz\)\{0,1\}$//' |
       sort -u)
[ "$have" = "$want" ] ||
  fail "pages $(echo $have), not $(echo $want)"

for name in tolvan $(printf 'tolvan-%s\n' $subcommands); do
  file=$(page_file "$name")
  if [ -z "$file" ]; then
    fail "no page $name"
    continue
  fi
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: man --warnings says: $warnings"
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 MAN_KEEP_FORMATTING= man -l "$file" 2>/dev/null |
         col -b)
  if [ "$name" = tolvan ]; then
    help=$("$tool" --help)
  else
    help=$("$tool" help "${name#tolvan-}")
  fi
  # The synopsis is the help's usage line.
  usage=$(sed -n 's/^Usage: //p' <<<"$help" | head -1)
  grep -qF -- "$usage" <<<"$text" || fail "$name: no synopsis '$usage'"
  # Every option and argument of the help, with its description's start.
  while IFS= read -r line; do
    entry=$(sed -E 's/^  (\S.*\S|\S) {2,}.*/\1/; s/^  //' <<<"$line")
    grep -qF -- "$entry" <<<"$text" || fail "$name: does not name '$entry'"
  done < <(sed -n '/^\(Arguments\|Options\|Subcommands\|Exit codes\):$/,/^$/p' \
             <<<"$help" | grep -E '^  \S')
done

if [ "$failures" -gt 0 ]; then
  echo "$failures man page check(s) failed"
  exit 1
fi
echo "man pages: all checks passed"
