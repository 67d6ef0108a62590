#!/usr/bin/env bash
# Builds the three trees: build/stub (qelp32.exe, the e2e driver), build/win
# (qelp-pack.exe) and build/host (tests, qelp-pack). Configure prints only warnings and errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/stub" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=MinSizeRel --log-level=WARNING
cmake --build "$root/build/stub" -j2
# qelp-pack.exe: the packer for 32-bit Windows (libraries from build/mingw-deps).
cmake -S "$root" -B "$root/build/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686-posix.cmake" \
      -DCMAKE_BUILD_TYPE=Release --log-level=WARNING
cmake --build "$root/build/win" -j2
# clang for the host build: its libFuzzer runs the fuzz targets.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING
cmake --build "$root/build/host" -j2
