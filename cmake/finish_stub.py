#!/usr/bin/env python3
"""Checks the linked stub image and pads it to exactly the stub size.

Fails (and leaves no output) when the image is not a 32-bit i386 GUI PE,
is larger than the stub size, or holds the bytes of a ZIP local-header
signature, which must belong only to the appended archive."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts"))
from qelp_format import local_header_signature, pe_checksum  # noqa: E402

LOCAL_HEADER_SIGNATURE = local_header_signature()


def fail(message, out):
    if os.path.exists(out):
        os.remove(out)
    sys.exit(f"stub: {message}")


def main():
    image_path, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    image = open(image_path, "rb").read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        fail("not a PE image", out)
    machine = struct.unpack_from("<H", image, pe + 4)[0]
    magic, = struct.unpack_from("<H", image, pe + 24)
    subsystem, = struct.unpack_from("<H", image, pe + 24 + 68)
    if machine != 0x14C or magic != 0x10B or subsystem != 2:
        fail(f"expected PE32 i386 GUI, got machine {machine:#x} magic {magic:#x} subsystem {subsystem}", out)
    if len(image) > size:
        fail(f"image is {len(image)} bytes, {len(image) - size} over the {size}-byte budget", out)
    at = image.find(LOCAL_HEADER_SIGNATURE)
    if at >= 0:
        fail(f"image holds a local-header signature at offset {at}", out)
    # The linker's checksum covers the unpadded image; the stub is the padded one.
    padded = bytearray(image + bytes(size - len(image)))
    checksum_at = pe + 24 + 64
    struct.pack_into("<I", padded, checksum_at, pe_checksum(padded, checksum_at))
    with open(out + ".tmp", "wb") as f:
        f.write(padded)
    os.replace(out + ".tmp", out)
    print(f"stub: {len(image)} bytes used of {size}, {size - len(image)} left -> {out}")


main()
