#!/bin/sh
# Runs a Windows program under Wine with a private prefix:
#   wine-run.sh PREFIX PROGRAM [ARG...]
# TOLVAN_WINEPREFIX, when set, overrides PREFIX (so that several build
# folders can share one). The prefix is created on first use. Wine's own
# diagnostics are silenced; no display is needed. The program's exit status
# is passed on, and its output passes through as it comes, in its order.
#
# A launch that Wine itself fails (the program never ran: a non-zero status
# with Wine's message and nothing from the program, or with no output at
# all) is tried again, at most TOLVAN_WINE_ATTEMPTS times in all (3 unless
# set), after a pause of TOLVAN_WINE_RETRY_PAUSE seconds (1 unless set)
# times the attempts made, with a line on standard error that says so. A
# program that ran and failed, or crashed, is never run again.
set -u
if [ $# -lt 2 ]; then
  echo "usage: wine-run.sh PREFIX PROGRAM [ARG...]" >&2
  exit 2
fi
prefix=${TOLVAN_WINEPREFIX:-$1}
shift
case $prefix in
  /*) ;;
  *) prefix=$PWD/$prefix ;;  # Wine takes only an absolute prefix.
esac
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop integration, no Mono or Gecko installers.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
unset DISPLAY
attempts=${TOLVAN_WINE_ATTEMPTS:-3}
pause=${TOLVAN_WINE_RETRY_PAUSE:-1}  # seconds, times the attempts made
me=wine-run.sh

# Prepares the prefix and its server, under a lock so that parallel tests
# can share the prefix. The server is kept alive for 30 seconds after the
# last program ends, so that a run of many short test programs pays Wine's
# start-up once. Wine's services, which live as long as the server, are
# started here with no output attached: started by a test program, they
# would hold the test's output open (and its runner waiting) until the
# server ends.
#
# The prefix counts as ready (.tolvan-ready) only once it is complete on
# disk: wineboot returns while the registry is still only in the server's
# memory (the server writes it out some 30 seconds later, or as it ends), so
# the server is ended after the boot and the registry files are checked
# before the mark is set. A prefix without the mark, or without its
# registry, is booted again.
hives_saved() {
  for hive in system.reg user.reg userdef.reg; do
    [ -s "$prefix/$hive" ] || return 1
  done
}
prepare() {
  mkdir -p "$prefix"
  (
    flock 9
    # (The lock's descriptor is not handed on to Wine, whose server would
    # hold the lock for as long as it lives.)
    started=no
    if wineserver -p30 9>&-; then started=yes; fi
    if [ -f "$prefix/.tolvan-ready" ] && ! hives_saved; then
      rm -f "$prefix/.tolvan-ready"
    fi
    if [ ! -f "$prefix/.tolvan-ready" ]; then
      wineboot -i 9>&- || exit 1
      wineserver -k 9>&-
      wineserver -w 9>&-
      hives_saved || exit 1
      touch "$prefix/.tolvan-ready"
      wineserver -p30 9>&- || true
      started=yes
    fi
    if [ $started = yes ]; then
      wine cmd.exe /c exit 0 9>&- || true
    fi
  ) 9>"$prefix.lock" </dev/null >/dev/null 2>&1
}

# The machine field of a PE image's header, in hex ("8664" for x64, "14c"
# for x86); nothing for a file that is not one.
pe_machine() {
  [ -f "$1" ] || return 0
  [ "$(od -An -c -N2 "$1" 2>/dev/null | tr -d ' ')" = MZ ] || return 0
  # shellcheck disable=SC2046 # (the bytes, one word each)
  set -- "$1" $(od -An -v -tu1 -j60 -N4 "$1" 2>/dev/null)
  [ $# -eq 5 ] || return 0
  offset=$(($2 + 256 * $3 + 65536 * $4 + 16777216 * $5))
  # shellcheck disable=SC2046
  set -- "$1" $(od -An -v -tx1 -j"$offset" -N6 "$1" 2>/dev/null)
  [ $# -eq 7 ] && [ "$2$3$4$5" = 50450000 ] || return 0
  printf '%x\n' $((0x$7$6))
}

# Wine's loader for the program's architecture. A 64-bit program is started
# by the 64-bit loader itself: "wine" on a system with both loaders is the
# 32-bit one, which hands a 64-bit program to start.exe, a 32-bit Windows
# program that creates the real process as its child; under load that child
# now and then dies before it has started, and start.exe reports
# "ShellExecuteEx failed: Internal error."
loader=wine
if [ "$(pe_machine "$1")" = 8664 ]; then
  for candidate in wine64 /usr/lib/wine/wine64 /usr/lib64/wine/wine64; do
    if command -v "$candidate" >/dev/null 2>&1; then
      loader=$candidate
      break
    fi
  done
fi

# Lines that Wine writes itself (its loader, its client library, its
# debug channels, start.exe); among them those that say that the program
# did not start, and Wine's report of a crash of the program ("Unhandled
# exception", "Unhandled page fault", a call of a function it lacks), which
# is the program's own failure.
wine_line='^(wine(64)?(-preloader)?( client error)?:|wineserver:|preloader:|[0-9a-f]+:(err|warn|fixme|trace):|Application could not be started|ShellExecuteEx failed|$)'
launch_failure='^(wine(64)?(-preloader)?: (failed|could not|cannot|unable)|wine client error:|wineserver:|preloader:|Application could not be started|ShellExecuteEx failed)'
crash='^wine: (Unhandled |Unimplemented function |Call from .* to unimplemented function)'

tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs the program once; its status goes to $tmp/status and a copy of its
# output to $tmp/out (and $tmp/err). When standard output and standard error
# are one stream (a test runner's pipe, a terminal), they stay one, so that
# their order is kept; otherwise each keeps its own destination (standard
# output is what GoogleTest's discovery reads). What the shell itself says
# (a loader killed by a signal, a loader not found) goes to standard error
# outside the copy.
run_once() {
  rm -f "$tmp/status" "$tmp/out" "$tmp/err"
  fd1=$(readlink /proc/$$/fd/1 2>/dev/null)
  if [ -n "$fd1" ] && [ "$fd1" = "$(readlink /proc/$$/fd/2 2>/dev/null)" ]; then
    {
      (
        exec 2>&5 5>&-
        (exec "$loader" "$@" 2>&4 4>&-)
        echo $? >"$tmp/status"
      ) 4>&1 | tee "$tmp/out"
    } 5>&2
  else
    {
      {
        (
          exec 1>&3 2>&5 3>&- 5>&-
          (exec "$loader" "$@" 2>&4 4>&-)
          echo $? >"$tmp/status"
        ) 4>&1 | tee "$tmp/err" >&2 3>&- 5>&-
      } 3>&1 | tee "$tmp/out"
    } 5>&2
  fi
  status=$(cat "$tmp/status" 2>/dev/null) || status=1
}

# Whether the run that just ended was a launch that Wine failed: a non-zero
# status, nothing but Wine's own lines, one of which says that the program
# did not start, and no report of a crash. A non-zero status without a
# single byte of output counts too (Wine killed by a signal, or ending in
# silence): the programs run here (GoogleTest's, the host program) write
# before they do anything else, and a Windows program's crash ends in
# Wine's report.
launch_failed() {
  [ "$status" -ne 0 ] || return 1
  [ -s "$tmp/all" ] || return 0
  grep -Eq "$launch_failure" "$tmp/all" || return 1
  ! grep -Eq "$crash" "$tmp/all" || return 1
  ! grep -Evq "$wine_line" "$tmp/all"
}

attempt=1
while :; do
  prepare
  run_once "$@"
  cat "$tmp/out" "$tmp/err" 2>/dev/null | tr -d '\r' >"$tmp/all"
  # A 64-bit program that crashes, reported by Wine and its debugger, now
  # and then ends with status 0 all the same; a crash is a failure.
  if [ "$status" -eq 0 ] && grep -Eq "$crash" "$tmp/all"; then
    echo "$me: $1 crashed (Wine's report above), yet Wine's status is 0; failing" >&2
    exit 1
  fi
  # (A program file that is not there is not a chance failure.)
  if [ "$attempt" -ge "$attempts" ] || [ ! -f "$1" ] || ! launch_failed; then
    exit "$status"
  fi
  reason=$(grep -Em1 "$launch_failure" "$tmp/all" | cut -c1-200)
  if [ -z "$reason" ] && [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
    reason="killed by signal $((status - 128)) before any output"
  fi
  [ -n "$reason" ] || reason="no output at all"
  echo "$me: Wine did not start $1 (attempt $attempt of $attempts, status $status: $reason); trying again" >&2
  attempt=$((attempt + 1))
  # A server that is shutting down refuses new programs for a few seconds.
  sleep $((pause * (attempt - 1)))
done
