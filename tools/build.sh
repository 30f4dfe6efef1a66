#!/usr/bin/env bash
# Configures and builds everything (plug-ins, simulated bench, tests) in build/ with the default
# preset: Octave host, simulated driver libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
