#!/usr/bin/env bash
# The Windows tests: cross-builds everything for x86-64 Windows with MinGW-w64 in build-windows/
# (preset windows-cross) and runs the C++ tests and the DLL export checks under wine, in a wine
# prefix inside build-windows/, with no display and no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh windows
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$(nproc)"
ctest --preset windows-cross "$@" </dev/null
