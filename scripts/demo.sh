#!/usr/bin/env bash
# The main job: build the stub and the packer, pack the demo folder, and run
# the package under Wine: in a real window when a display is there,
# otherwise on a private Xvfb, where the runner keeps a screenshot of the
# dialog, presses Start, answers "Ready" and prints the extracted tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

out="$root/build/demo"
mkdir -p "$out"
pkg="$out/qelp32-demo.exe"
# After a complete run it opens its LIESMICH.txt in the target with Notepad
# (named, since Wine's prefix associates no program with .txt).
"$root/build/host/qelp-pack" -f --caption "Qelp32 Demo" --dir 'C:\Qelp32 Demo' \
  --run 'notepad.exe|><LIESMICH.txt' \
  -o "$pkg" "$root"/demo/*
"$root/build/host/qelp-pack" list "$pkg"

# The same Wine prefix as the end-to-end tests, made the same way on first
# use; the runner waits for the main dialog itself before its picture.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: running $pkg on $DISPLAY"
  exec python3 "$root/scripts/demo_run.py" --display "$pkg"
fi
python3 "$root/scripts/demo_run.py" "$pkg" "$out/screenshot.png"
