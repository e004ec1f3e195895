#!/usr/bin/env bash
# CI: the report page in headless Chromium. Installs Debian's chromium and
# Node.js, puppeteer-core at the version tests/browser/package-lock.json
# pins (it downloads no browser), builds the default preset and runs the
# browser tests (CTest's browser.*), which must run, not skip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh browser
(cd tests/browser && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
cmake --preset default >/dev/null
cmake --build --preset default
log=build/ctest-browser.log
ctest --preset default -R '^browser\.' --output-on-failure 2>&1 | tee "$log"
if grep -q 'Skipped\|Not Run' "$log"; then
  echo "browser.sh: the browser test did not run" >&2
  exit 1
fi
