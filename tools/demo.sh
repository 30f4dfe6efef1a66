#!/usr/bin/env bash
# Quick start 1: build everything and run the demo acquisition against the simulated bench; the
# plots land in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
octave-cli --norc --no-history --no-window-system --eval \
  "addpath('$PWD/build/mex'); addpath('$PWD/examples'); acquisition_demo('OutputFolder', '$PWD/build/demo')"
