#!/usr/bin/env bash
# Sets up, builds and runs every test: host unit tests and the end-to-end
# tests of the real stub under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$root/build/host"
ctest --output-on-failure -j2
