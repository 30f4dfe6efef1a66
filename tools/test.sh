#!/usr/bin/env bash
# Quick start 2: build everything and run every test (C++ unit tests and Octave plug-in tests).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
ctest --preset default "$@"
