# Sourced by the decoder benchmarks: the stub's compiler flags and the
# default sample files.

# The flags cmake/stub.cmake gives the stub's sources, for compiling parts
# of it on their own with i686-w64-mingw32-g++ (the -O level comes apart).
stub_flags=(-std=c++17 -Wall -Wextra -Werror -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
            -fno-unwind-tables -ffunction-sections -fno-stack-protector -fno-threadsafe-statics
            -fomit-frame-pointer -fno-ident -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DSTRICT
            -DQELP_STUB_SIZE="$(python3 "$root/scripts/qelp_format.py" stub-size)" -I"$root")

# Writes the default samples into folder $1 and prints their paths: text
# (the licences and copyright notes of /usr/share, up to 16 MB) and binary
# (the first 16 MB of the cmake executable).
default_files() {
  find /usr/share/common-licenses /usr/share/doc -name 'copyright' -o -path '*common-licenses/*' -type f 2>/dev/null \
    | LC_ALL=C sort | xargs cat 2>/dev/null | head -c 16000000 > "$1/text" || true
  head -c 16000000 "$(readlink -f "$(command -v cmake)")" > "$1/binary"
  echo "$1/text" "$1/binary"
}
