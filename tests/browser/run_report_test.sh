#!/bin/sh
# CTest's browser.report: runs report_test.js with headless Chromium, or
# skips (exit 77) saying what is missing. CI installs both: Debian's
# chromium (scripts/install-deps.sh browser) and puppeteer-core
# (npm ci in this folder).
# Usage: run_report_test.sh TOLVAN REPO [--screenshot OUT.png]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tool=$1
root=$2
shift 2
chromium=${TOLVAN_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "skipped: no Chromium at $chromium (apt-get install chromium, or set TOLVAN_CHROMIUM)"
  exit 77
fi
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: no node on PATH (apt-get install nodejs)"
  exit 77
fi
if [ ! -f "$here/node_modules/puppeteer-core/package.json" ]; then
  echo "skipped: puppeteer-core is not installed (cd tests/browser && npm ci)"
  exit 77
fi
exec node "$here/report_test.js" --tool "$tool" --root "$root" \
  --chromium "$chromium" "$@"
