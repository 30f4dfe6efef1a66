#!/usr/bin/env bash
# CI's second step: builds the plug-ins, the bench and the unit tests with the address and
# undefined-behaviour sanitizers (the sanitize preset, in build-sanitize/) and runs every test but
# the fuzz targets (built with clang's own sanitizers in every build) with the sanitizer runtimes
# preloaded into octave-cli, which is not instrumented itself. The fault sweeps are among them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then
  jobs=8
fi
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
  ctest --preset sanitize -LE fuzz "$@"
