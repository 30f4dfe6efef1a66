#!/usr/bin/env bash
# Installs what a fresh Debian or Ubuntu machine lacks to build and test the plug-ins: the
# compiler and CMake, GoogleTest, Google Benchmark (bench_sim), nlohmann-json (the recording
# format), Octave with its MEX headers, gnuplot with fonts for the demo's headless plots, clang with
# its libFuzzer runtime for the fuzz targets, clang-format for the style check, and Python for the Ctrl-C test in a pseudo-terminal, with NumPy
# for the test that a stream's file reads as documented. With the argument `windows`, also
# what the Windows cross build and its tests take: MinGW-w64 with the posix thread model,
# GoogleTest's sources (built with the cross compiler) and wine. Does nothing when everything is
# there.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev octave liboctave-dev gnuplot-nox
          fonts-freefont-otf clang clang-format libclang-rt-14-dev python3 python3-numpy)
if [ "${1:-}" = "windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64)
fi
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
