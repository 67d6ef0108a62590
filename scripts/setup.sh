#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again; when
# everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  cmake make g++ clang libclang-rt-14-dev python3
  g++-mingw-w64-i686 g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 fonts-wine xvfb xdotool imagemagick x11-utils
  libgtest-dev libgmock-dev
  zlib1g-dev libdeflate-dev libarchive-tools
  zip unzip p7zip-full zopfli libzopfli-dev
  osslsigncode openssl libssl-dev time
  dpkg-dev man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  echo "setup: done"
fi

# qelp-pack.exe's libraries that Debian has for Linux only, built once.
bash "$(dirname "$0")/mingw_deps.sh"
