#!/usr/bin/env python3
"""Draws the Lumio logo (256x256 RGBA PNG): a rounded square with a diagonal
blue-to-violet gradient and a white play triangle. Writes every path given.

Usage: draw-logo.py OUT.png [OUT2.png ...]
"""
import struct
import sys
import zlib

SIZE = 256
SS = 4  # supersampling per axis
RADIUS = 56.0
MARGIN = 8.0
C0 = (0x4F, 0x7C, 0xFF)
C1 = (0x9B, 0x4D, 0xFF)
# Play triangle, slightly right of centre so it looks centred.
TRI = ((100.0, 78.0), (100.0, 178.0), (184.0, 128.0))


def in_rounded_square(x, y):
    lo, hi = MARGIN, SIZE - MARGIN
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + RADIUS), hi - RADIUS)
    cy = min(max(y, lo + RADIUS), hi - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS * RADIUS


def in_triangle(x, y):
    def side(a, b):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
    s0, s1, s2 = side(TRI[0], TRI[1]), side(TRI[1], TRI[2]), side(TRI[2], TRI[0])
    return (s0 >= 0 and s1 >= 0 and s2 >= 0) or (s0 <= 0 and s1 <= 0 and s2 <= 0)


def pixel(px, py):
    cover = tri = 0
    for sy in range(SS):
        for sx in range(SS):
            x = px + (sx + 0.5) / SS
            y = py + (sy + 0.5) / SS
            if in_rounded_square(x, y):
                cover += 1
                if in_triangle(x, y):
                    tri += 1
    n = SS * SS
    if cover == 0:
        return (0, 0, 0, 0)
    t = (px + py) / (2.0 * SIZE)
    base = [C0[i] + (C1[i] - C0[i]) * t for i in range(3)]
    w = tri / cover
    rgb = [round(base[i] * (1 - w) + 255 * w) for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], round(255 * cover / n))


def png(width, height, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(row)
    data = png(SIZE, SIZE, rows)
    for out in sys.argv[1:]:
        with open(out, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
