#!/usr/bin/env bash
# Installs what is missing, builds the default preset, and runs the main job:
# both editions report their banners through the exported function, loaded
# by name as a host loads them, and the tool converts a bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh base
cmake --preset default >/dev/null
cmake --build --preset default
echo
build/default/tests/host/tolvan_host build/default/src/libtolvan.so
build/default/tests/host/tolvan_host build/default/src/libtolvan_legacy.so
echo
mkdir -p build/example
build/default/tools/tolvan convert examples/bodice_front.grd \
  build/example/bodice_front.grd
echo "The converted piece is in build/example/bodice_front.grd."
