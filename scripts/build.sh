#!/usr/bin/env bash
# Builds both trees: build/stub (qelp32.exe, the e2e driver) and build/host
# (tests, qelp-pack).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/stub" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$root/build/stub" -j2
# clang for the host build: its libFuzzer runs the fuzz targets.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/host" -j2
