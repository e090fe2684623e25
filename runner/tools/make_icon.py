#!/usr/bin/env python3
"""Draws the application icon (icon group 101 of orvanehub.exe) and writes it as an .ico file.

The icon is a teal ring on a transparent background with a small amber dot at its centre,
drawn at 16x16, 32x32 and 48x48 as 32-bit BMP images inside one ICO container. Usage:

    python3 runner/tools/make_icon.py runner/resources/app_icon.ico

The generated file is committed; run this again only to change the image.
"""

import math
import struct
import sys

RING = (0x1F, 0x8A, 0x8C)  # teal, as (red, green, blue)
DOT = (0xF2, 0xA9, 0x3B)  # amber


def coverage(size, x, y, inner, outer):
    """Fraction of pixel (x, y) whose centre samples fall between radii inner and outer."""
    samples = 4
    hits = 0
    centre = size / 2.0
    for sy in range(samples):
        for sx in range(samples):
            px = x + (sx + 0.5) / samples - centre
            py = y + (sy + 0.5) / samples - centre
            r = math.hypot(px, py)
            if inner <= r <= outer:
                hits += 1
    return hits / float(samples * samples)


def draw(size):
    """Returns rows of (b, g, r, a) pixels, top row first."""
    outer = size * 0.46
    inner = size * 0.30
    dot = size * 0.13
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            ring = coverage(size, x, y, inner, outer)
            centre = coverage(size, x, y, 0.0, dot)
            if centre > 0:
                colour, alpha = DOT, centre
            else:
                colour, alpha = RING, ring
            a = int(round(alpha * 255))
            row.append((colour[2], colour[1], colour[0], a))
        rows.append(row)
    return rows


def bmp_image(size):
    """One icon image: BITMAPINFOHEADER, bottom-up BGRA pixels, then the 1-bit AND mask."""
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(p for px in row for p in px) for row in reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def ico(sizes):
    images = [bmp_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_icon.py OUTPUT.ico\n")
        return 2
    with open(sys.argv[1], "wb") as f:
        f.write(ico([16, 32, 48]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
