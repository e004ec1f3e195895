#!/bin/sh
# Runs a Windows program under Wine with a private prefix:
#   wine-run.sh PREFIX PROGRAM [ARG...]
# TOLVAN_WINEPREFIX, when set, overrides PREFIX (so that several build
# folders can share one). The prefix is created on first use, under a lock so
# that parallel tests can share it. Wine's own diagnostics are silenced; no
# display is needed. The program's exit status is passed on.
set -eu
prefix=${TOLVAN_WINEPREFIX:-$1}
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop integration, no Mono or Gecko installers.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
unset DISPLAY

if [ ! -f "$prefix/.tolvan-ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.tolvan-ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.tolvan-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
