#!/usr/bin/env bash
# Checks how cmake/wine-run.sh tells a launch that Wine failed from a program
# that ran and failed, with stand-ins for Wine's commands on PATH:
#   wine_run_test.sh WINE-RUN.SH
# The stand-in loader acts out one behaviour per attempt (the program's
# output, Wine's messages of a failed launch, a crash, a signal), and the
# script must retry only the failed launches, say so on standard error, pass
# the program's status and output on unchanged and in their order, and keep
# standard output free of anything but the program's own (GoogleTest's
# discovery reads it).
set -u
wine_run=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wine_run_test.XXXXXX") || exit 1
# (KEEP=1 keeps the work folder, to look into a failure.)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/bin" "$work/prefix" "$work/tmp"
for hive in system.reg user.reg userdef.reg; do echo saved >"$work/prefix/$hive"; done
export TMPDIR=$work/tmp  # the script's own temporary folders
export TOLVAN_WINE_RETRY_PAUSE=0
unset TOLVAN_WINEPREFIX TOLVAN_WINE_ATTEMPTS
touch "$work/prefix/.tolvan-ready"

# The stand-ins for the server and the boot, which the script runs before
# the program: the server "already runs"; the boot writes the registry.
cat >"$work/bin/wineserver" <<'EOF'
#!/bin/sh
case $1 in -p*) exit 2 ;; esac
exit 0
EOF
cat >"$work/bin/wineboot" <<'EOF'
#!/bin/sh
echo boot >>"$FAKE_LOG"
for hive in system.reg user.reg userdef.reg; do echo saved >"$WINEPREFIX/$hive"; done
EOF

# The loader: attempt N acts out the Nth word of $FAKE_PLAN. The services'
# start (cmd.exe) does nothing.
cat >"$work/bin/wine64" <<'EOF'
#!/bin/bash
[ "$1" != cmd.exe ] || exit 0
echo "${0##*/}" >>"$FAKE_LOG"
n=$(($(cat "$FAKE_COUNT" 2>/dev/null || echo 0) + 1))
echo $n >"$FAKE_COUNT"
read -ra plan <<<"$FAKE_PLAN"
case ${plan[n - 1]:-ok} in
  ok)
    echo "out 1"
    echo "err 1" >&2
    echo "out 2"
    echo "err 2" >&2
    exit 0 ;;
  status3) echo "ran"; exit 3 ;;
  failed) echo "[  FAILED  ] Suite.Test"; exit 1 ;;
  silent) exit 1 ;;
  client_error)
    echo "wine client error:1c: sendmsg: Socket operation on non-socket" >&2
    exit 1 ;;
  not_started)
    printf '%s\r\n' "Application could not be started, or no application associated with the specified file." \
      "ShellExecuteEx failed: Internal error."
    exit 1 ;;
  crash | crash_status0)
    echo "wine: Unhandled page fault on write access to 0000000000000000 at address 0000000140001000 (thread 0024), starting debugger..." >&2
    echo "Unhandled exception: page fault on write access to 0x0000000000000000 in 64-bit code (0x0000000140001000)."
    [ "${plan[n - 1]}" = crash ] && exit 5
    exit 0 ;;
  ran_then_client_error)
    echo "[ RUN      ] Suite.Test"
    echo "wine client error:1c: read: Connection reset by peer" >&2
    exit 1 ;;
  signal) kill -SEGV $$ ;;
esac
EOF
cp "$work/bin/wine64" "$work/bin/wine"
chmod +x "$work/bin/"*

# Files with a PE header, for x64 (which wine64 runs) and x86.
pe_file() {  # pe_file PATH MACHINE-BYTES
  {
    printf 'MZ'
    head -c 58 /dev/zero
    printf '\100\000\000\000'
    printf 'PE\000\000'
    printf '%b' "$2"
    head -c 64 /dev/zero
  } >"$1"
}
program=$work/program.exe
pe_file "$program" '\0144\0206'
pe_file "$work/program32.exe" '\0114\0001'
export FAKE_LOG=$work/log

# run PLAN STREAMS: runs the script on the program with the plan; STREAMS is
# "one" (standard output and error into one file) or "two" (each its own).
# Sets $status, $attempts_made, $out, $err.
run() {
  rm -f "$work/count"
  if [ "$2" = one ]; then
    FAKE_PLAN=$1 FAKE_COUNT=$work/count PATH="$work/bin:$PATH" sh "$wine_run" "$work/prefix" "$program" >"$work/out" 2>&1
  else
    FAKE_PLAN=$1 FAKE_COUNT=$work/count PATH="$work/bin:$PATH" sh "$wine_run" "$work/prefix" "$program" >"$work/out" 2>"$work/err"
  fi
  status=$?
  attempts_made=$(cat "$work/count" 2>/dev/null || echo 0)
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err" 2>/dev/null)
}

expect() {  # expect CASE WHAT ACTUAL EXPECTED
  if [ "$3" != "$4" ]; then
    echo "FAIL $1: $2 is '$3', expected '$4'"
    failures=$((failures + 1))
  fi
}

notes() { grep -c "^wine-run.sh: Wine did not start" <<<"$1"; }

# The cases: plan | status | attempts | notes of a retry. Only a launch that
# Wine failed (its message and nothing of the program, or no output at all)
# is tried again, at most three times in all; a crash that Wine ends with
# status 0 fails.
while IFS='|' read -r plan want_status want_attempts want_notes; do
  [ -n "$plan" ] || continue
  rm -f "$work/err"
  run "$plan" two
  expect "$plan" status "$status" "$want_status"
  expect "$plan" attempts "$attempts_made" "$want_attempts"
  expect "$plan" "retry notes" "$(notes "$err")" "$want_notes"
  # Standard output holds only what the program writes there: no note, and
  # (the loader of these cases writes its message on standard error) no
  # message of Wine.
  if grep -q "^wine" <<<"$out"; then
    echo "FAIL $plan: standard output has '$out'"
    failures=$((failures + 1))
  fi
done <<'CASES'
ok|0|1|0
status3|3|1|0
failed|1|1|0
silent ok|0|2|1
silent silent silent|1|3|2
crash|5|1|0
crash_status0|1|1|0
ran_then_client_error|1|1|0
client_error ok|0|2|1
signal ok|0|2|1
client_error client_error ok|0|3|2
client_error client_error client_error|1|3|2
client_error failed ok|1|2|1
CASES

# The retried run's output is the program's, whole and in its order, after
# the failed attempt's message and the note; a failed launch reported by
# start.exe on standard output is retried too.
run "not_started ok" one
expect not_started status "$status" 0
expect not_started attempts "$attempts_made" 2
expect not_started output "$(grep -v "^wine-run.sh:" <<<"$out")" \
  "$(printf '%s\n' "Application could not be started, or no application associated with the specified file." \
    "ShellExecuteEx failed: Internal error." "out 1" "err 1" "out 2" "err 2")"
expect not_started "retry notes" "$(notes "$out")" 1

# With two streams, each keeps its own lines in their order.
run ok two
expect "ok (two streams)" "standard output" "$out" "$(printf 'out 1\nout 2')"
expect "ok (two streams)" "standard error" "$err" "$(printf 'err 1\nerr 2')"

# Each architecture's own loader runs the program.
rm -f "$FAKE_LOG"
run ok two
FAKE_PLAN=ok FAKE_COUNT=$work/count PATH="$work/bin:$PATH" sh "$wine_run" "$work/prefix" "$work/program32.exe" >/dev/null 2>&1
expect loaders "loaders run" "$(tr '\n' ' ' <"$FAKE_LOG")" "wine64 wine "

# A prefix without the mark, or without its registry, is booted before the
# program runs, and marked ready.
for damage in .tolvan-ready system.reg; do
  rm -f "$FAKE_LOG" "$work/prefix/$damage"
  run ok two
  expect "boot ($damage missing)" "commands run" "$(tr '\n' ' ' <"$FAKE_LOG")" "boot wine64 "
  expect "boot ($damage missing)" "mark" "$(ls "$work/prefix/.tolvan-ready" 2>/dev/null)" \
    "$work/prefix/.tolvan-ready"
done

# A program file that is not there is not retried.
rm -f "$work/count"
FAKE_PLAN=client_error FAKE_COUNT=$work/count PATH="$work/bin:$PATH" sh "$wine_run" "$work/prefix" "$work/missing.exe" >/dev/null 2>&1
expect missing attempts "$(cat "$work/count")" 1

# No temporary folder of the script is left behind.
expect cleanup "temporary folders" "$(ls -A "$work/tmp")" ""

if [ $failures -eq 0 ]; then
  echo "ok   wine-run.sh: launches retried only when Wine failed them"
fi
exit $((failures > 0))
