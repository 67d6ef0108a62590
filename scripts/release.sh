#!/usr/bin/env bash
# The release files, from the built trees (run scripts/build.sh first):
#   qelp32-win32.zip  qelp-pack.exe, qelp32.exe, README.md and LICENSE, in a
#                     folder qelp32-win32/; qelp-pack.exe finds the stub
#                     beside it
#   qelp32_VERSION_amd64.deb   qelp-pack for Linux (cpack, see cmake/package.cmake)
# Usage: scripts/release.sh [OUT-FOLDER]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/release}" && cd "${1:-$root/build/release}" && pwd)

for built in "$root/build/win/qelp-pack.exe" "$root/build/stub/qelp32.exe" "$root/build/host/qelp-pack"; do
  [ -f "$built" ] || { echo "release: $built is missing: run scripts/build.sh" >&2; exit 1; }
done

folder="$out/qelp32-win32"
rm -rf "$folder" "$out/qelp32-win32.zip"
mkdir -p "$folder"
cp "$root/build/win/qelp-pack.exe" "$root/build/stub/qelp32.exe" "$root/README.md" "$folder/"
# Which licence the project is under is its owner's choice; none is made up here.
if [ -f "$root/LICENSE" ]; then
  cp "$root/LICENSE" "$folder/"
else
  echo "release: the repository has no LICENSE file; the archive has none"
fi
(cd "$out" && zip -qrX qelp32-win32.zip qelp32-win32)
rm -rf "$folder"
echo "release: $out/qelp32-win32.zip"

(cd "$root/build/host" && cpack -G DEB >/dev/null)
deb=$(ls -t "$root"/build/host/qelp32_*.deb | head -1)
cp "$deb" "$out/"
echo "release: $out/$(basename "$deb")"
