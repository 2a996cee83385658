#!/usr/bin/env python3
"""Draws the product's icon and writes the icon files of icons/.

The artwork is a white ring on a teal square holding three rising amber bars: a shop's figures at a
glance. Every size is drawn from the same shapes, so the files agree; every pixel is opaque.

    tools/draw_icons.py [OUTPUT_DIR]     (default: icons/ beside tools/)

Uses only the standard library, so it runs wherever Python 3 does; the output is the same on every run.
"""

import math
import pathlib
import struct
import sys
import zlib

TEAL_TOP = (10, 84, 86)
TEAL_BOTTOM = (16, 128, 110)
RING = (250, 250, 247)
BAR = (247, 183, 51)

RING_RADIUS = 0.355
RING_WIDTH = 0.085
# Bars as (left, right, top) in units of the side, standing on one baseline inside the ring.
BARS = ((0.335, 0.425, 0.545), (0.455, 0.545, 0.435), (0.575, 0.665, 0.325))
BAR_BASE = 0.665
BAR_CORNER = 0.018

# The icon group's images, in their order in icon.ico.
ICO_SIZES = (32, 16, 24, 48, 64, 256)
# The entries of icon.icns: type and side.
ICNS_ENTRIES = (
    (b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512),
    (b"ic11", 32), (b"ic12", 64), (b"ic13", 256), (b"ic14", 512),
)
PNG_FILES = (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256))


def inside_rounded_box(x, y, left, top, right, bottom, corner):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    dx = max(left + corner - x, 0.0, x - (right - corner))
    dy = max(top + corner - y, 0.0, y - (bottom - corner))
    return dx * dx + dy * dy <= corner * corner


def colour_at(x, y):
    """The colour of the artwork at (x, y), both in [0, 1) from the top left."""
    t = (x + y) / 2
    colour = tuple(a + (b - a) * t for a, b in zip(TEAL_TOP, TEAL_BOTTOM))
    distance = math.hypot(x - 0.5, y - 0.5)
    if abs(distance - RING_RADIUS) <= RING_WIDTH / 2:
        return RING
    for left, right, top in BARS:
        if inside_rounded_box(x, y, left, top, right, BAR_BASE, BAR_CORNER):
            return BAR
    return colour


def render(side):
    """RGBA rows, top down, each pixel the mean of a grid of samples."""
    samples = 8 if side <= 64 else 4 if side <= 256 else 2
    rows = []
    for py in range(side):
        row = bytearray()
        for px in range(side):
            total = [0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / side, (py + (sy + 0.5) / samples) / side)
                    for i in range(3):
                        total[i] += c[i]
            n = samples * samples
            row += bytes(min(255, round(v / n)) for v in total) + b"\xff"
        rows.append(bytes(row))
    return rows


def png(rows):
    side = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    # 8 bits per channel, colour type 6 (RGBA), no interlacing; every row unfiltered.
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An icon group file whose images are PNG streams, in the given order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, data = b"", b""
    for side, image in images:
        dim = 0 if side == 256 else side
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(image)) + image for kind, image in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "icons"
    out.mkdir(parents=True, exist_ok=True)
    sides = sorted({*ICO_SIZES, *(s for _, s in ICNS_ENTRIES), *(s for _, s in PNG_FILES)})
    images = {side: png(render(side)) for side in sides}
    for name, side in PNG_FILES:
        (out / name).write_bytes(images[side])
    (out / "icon.ico").write_bytes(ico([(side, images[side]) for side in ICO_SIZES]))
    (out / "icon.icns").write_bytes(icns([(kind, images[side]) for kind, side in ICNS_ENTRIES]))


if __name__ == "__main__":
    main()
