#!/usr/bin/env python3
"""Draws the stub's icon MNICON: a 32 x 32, 16-colour picture of an opened
parcel with an arrow rising out of it (files coming out of the package), and
writes it as a .ico file."""
import struct
import sys

SIZE = 32
# The standard 16-colour VGA palette as (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, SILVER, GRAY, YELLOW, LIME, WHITE = 0, 1, 2, 3, 7, 8, 11, 10, 15
CLEAR = None


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def put(x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            px[y][x] = c

    # Front face of the box.
    for y in range(16, 31):
        for x in range(3, 22):
            put(x, y, OLIVE)
    # Top face, slanting back to the right.
    for y in range(10, 16):
        shift = 15 - y
        for x in range(3 + shift, 22 + shift):
            put(x, y, YELLOW)
    # Side face.
    for x in range(22, 28):
        top = 16 - (x - 21)
        for y in range(top, top + 15):
            put(x, y, MAROON)
    # Tape across the top and down the front.
    for y in range(10, 16):
        put(12 + (15 - y), y, SILVER)
        put(13 + (15 - y), y, SILVER)
    for y in range(16, 31):
        put(12, y, SILVER)
        put(13, y, SILVER)
    # Outline.
    for x in range(3, 22):
        put(x, 16, BLACK)
        put(x, 30, BLACK)
    for y in range(16, 31):
        put(3, y, BLACK)
        put(21, y, BLACK)
    for i in range(6):
        put(3 + 6 - i, 10 + i, BLACK)
        put(21 + 6 - i, 10 + i, BLACK)
        put(27, 10 + i + 6, BLACK)
    for x in range(9, 28):
        put(x, 10, BLACK)
    for y in range(10, 25):
        put(27, y, BLACK)
    for i in range(6):
        put(21 + 6 - i, 24 + i, BLACK)
    # The arrow rising out of the open top.
    for y in range(4, 14):
        for x in range(14, 19):
            put(x, y, LIME)
    for row in range(6):
        for x in range(16 - row - 1, 16 + row + 2):
            put(x, row, LIME)
    for y in range(4, 14):
        put(13, y, GREEN)
        put(19, y, GREEN)
    for row in range(6):
        put(16 - row - 1, row, GREEN)
        put(16 + row + 1, row, GREEN)
    return px


def ico(px):
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom-up
        row = px[y]
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            xor.append(hi << 4 | lo)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette + bytes(xor) + bytes(mask)
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return head + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(ico(draw()))
