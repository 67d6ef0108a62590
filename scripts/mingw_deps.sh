#!/usr/bin/env bash
# libdeflate and zopfli for qelp-pack.exe: Debian ships neither for MinGW,
# so they are built here by the 32-bit MinGW-w64 compiler from Debian's own
# source packages, of the very versions the Linux qelp-pack links (the two
# binaries then deflate to the same bytes). The sources come through
# `apt-get source` with a source list, package lists and cache of this
# script's own under build/, so the system's apt configuration is left as
# it was. The result is a cache: build/mingw-deps/{include,lib}, built once
# and rebuilt only when the Linux side's versions change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/build/mingw-deps"
cc=i686-w64-mingw32-gcc-posix
ar=i686-w64-mingw32-ar

# The same versions as the Linux build's -dev packages.
version_of() { dpkg-query -W -f='${source:Version}' "$1"; }
deflate_version=$(version_of libdeflate-dev)
zopfli_version=$(version_of libzopfli-dev)
stamp="$cache/built-libdeflate-$deflate_version-zopfli-$zopfli_version"
if [ -f "$stamp" ]; then
  echo "mingw-deps: libdeflate $deflate_version and zopfli $zopfli_version present"
  exit 0
fi

# Source lines for the archives this machine installs from: its own deb
# entries turned into deb-src, in a list apt reads instead of the system's.
apt_dir="$cache/apt"
rm -rf "$cache"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/src"
for f in /etc/apt/sources.list.d/*.sources; do
  if [ -e "$f" ]; then sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"; fi
done
: > "$apt_dir/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  if [ -e "$f" ]; then sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >> "$apt_dir/sources.list"; fi
done
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "APT::Sandbox::User=$(id -un)")
echo "mingw-deps: fetching the sources of libdeflate $deflate_version and zopfli $zopfli_version"
apt-get "${apt_options[@]}" update -qq
(cd "$cache/src" && apt-get "${apt_options[@]}" source -qq "libdeflate=$deflate_version" "zopfli=$zopfli_version" >/dev/null)

# SSE2 arithmetic: zopfli's cost model is in floating point, and the x87
# unit's wider intermediates would choose other matches than x86-64 does.
cflags=(-O2 -msse2 -mfpmath=sse -ffp-contract=off)
mkdir -p "$cache/include/zopfli" "$cache/lib" "$cache/obj/deflate" "$cache/obj/zopfli"
build_library() {  # NAME INCLUDE-DIR SOURCE...
  local name=$1 include=$2
  shift 2
  for source in "$@"; do
    "$cc" "${cflags[@]}" -I"$include" -c "$source" -o "$cache/obj/$name/$(basename "${source%.c}").o"
  done
  "$ar" rcs "$cache/lib/lib$name.a" "$cache/obj/$name"/*.o
}
deflate_src=$(echo "$cache"/src/libdeflate-*)
build_library deflate "$deflate_src" "$deflate_src"/lib/*.c "$deflate_src"/lib/x86/*.c
cp "$deflate_src/libdeflate.h" "$cache/include/"
zopfli_src=$(echo "$cache"/src/zopfli-*/src/zopfli)
build_library zopfli "$zopfli_src" $(ls "$zopfli_src"/*.c | grep -v zopfli_bin.c)
cp "$zopfli_src"/*.h "$cache/include/zopfli/"
touch "$stamp"
echo "mingw-deps: built into $cache"
