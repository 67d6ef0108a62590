#!/usr/bin/env bash
# The main job: build the stub and the packer, pack the demo folder, and run
# the package under Wine: in a real window when a display is there,
# otherwise on a private Xvfb, with a screenshot saved and its path printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

out="$root/build/demo"
mkdir -p "$out"
pkg="$out/qelp32-demo.exe"
"$root/build/host/qelp-pack" -f --caption "Qelp32 Demo" --dir 'C:\Qelp32 Demo' -o "$pkg" "$root"/demo/*
"$root/build/host/qelp-pack" list "$pkg"

export WINEPREFIX="${QELP_WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "demo: making the Wine prefix $WINEPREFIX (once)"
  wineboot -i >/dev/null 2>&1 || true
fi
# Wine finds its Marlett (the glyphs of the caption buttons) only in the
# prefix's Fonts folder.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: running $pkg on $DISPLAY"
  exec wine "$pkg"
fi

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
wine explorer /desktop=qelp32,800x600 "$pkg" >/dev/null 2>&1 &
shot="$out/screenshot.png"
# The virtual desktop draws Wine's own frames, so the caption shows; its
# windows are not X windows, so the wait is a plain pause.
sleep 8
import -window root -crop 800x600+0+0 "$shot"
echo "demo: no display; the package ran on Xvfb $display. Screenshot: $shot"
