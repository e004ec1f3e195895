#!/bin/sh
# Runs a Windows program under Wine with a private prefix:
#   wine-run.sh PREFIX PROGRAM [ARG...]
# TOLVAN_WINEPREFIX, when set, overrides PREFIX (so that several build
# folders can share one). The prefix is created on first use. Wine's own
# diagnostics are silenced; no display is needed. The program's exit status
# is passed on.
set -eu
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

mkdir -p "$prefix"
# Under a lock, so that parallel tests can share the prefix: create it, or
# start Wine's server when none runs. The server is kept alive for 30 seconds
# after the last program ends, so that a run of many short test programs pays
# Wine's start-up once. Wine's services, which live as long as the server,
# are started here with no output attached: started by a test program, they
# would hold the test's output open (and its runner waiting) until the
# server ends.
(
  flock 9
  # (The lock's descriptor is not handed on to Wine, whose server would
  # hold the lock for as long as it lives.)
  if wineserver -p30 9>&-; then
    if [ -f "$prefix/.tolvan-ready" ]; then
      wine cmd.exe /c exit 0 9>&- || true
    fi
  fi
  if [ ! -f "$prefix/.tolvan-ready" ]; then
    wineboot -i 9>&-
    touch "$prefix/.tolvan-ready"
  fi
) 9>"$prefix.lock" </dev/null >/dev/null 2>&1
exec wine "$@"
