#!/usr/bin/env python3
"""Draws the pupil program's pictures (PNG, RGBA) from simple shapes, so that
they can be drawn again at other sizes: python3 draw-pictures.py <folder>."""
import math
import struct
import sys
import zlib


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) floats 0..1, sampled 4 x 4 per pixel."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(4):
                for sx in range(4):
                    r, g, b, a = pixel(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / 16
            if a > 0:
                rows += bytes(round(min(1, c / acc[3]) * 255) for c in acc[:3])
            else:
                rows += b"\0\0\0"
            rows.append(round(a * 255))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def rgb(hex_colour, alpha=1.0):
    return ((hex_colour >> 16 & 255) / 255, (hex_colour >> 8 & 255) / 255, (hex_colour & 255) / 255, alpha)


def rounded_box(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def mark(x, y, cx, cy, size):
    """The program's mark, an open eye's pupil: a ring with a dot, the ring
    opened at the upper right. True where it is drawn."""
    d = math.hypot(x - cx, y - cy)
    ring = size * 0.34 <= d <= size * 0.46
    angle = math.degrees(math.atan2(cy - y, x - cx))
    opening = 20 <= angle <= 62
    dot = d <= size * 0.17
    return (ring and not opening) or dot


def draw_app_icon(path):
    size = 64

    def pixel(x, y):
        if not rounded_box(x, y, 2, 2, size - 2, size - 2, 12):
            return (0, 0, 0, 0)
        if mark(x, y, size / 2, size / 2, size * 0.8):
            return rgb(0xFFFFFF)
        # A slight light from above.
        return rgb(0x1F6FC8 if y > size * 0.45 else 0x2A7BD6)

    png(path, size, size, pixel)


def draw_logo(path):
    size = 56

    def pixel(x, y):
        if mark(x, y, size / 2, size / 2, size * 0.95):
            return rgb(0xFFFFFF)
        return (0, 0, 0, 0)

    png(path, size, size, pixel)


def draw_about(path):
    width, height = 142, 102

    def pixel(x, y):
        # The mark over a desk: a green band the width of the picture.
        if mark(x, y, width / 2, 44, 78):
            return rgb(0xFFFFFF)
        if rounded_box(x, y, 21, 88, width - 21, 96, 4):
            return rgb(0x3FA984)
        return (0, 0, 0, 0)

    png(path, width, height, pixel)


def write_png(path, width, height, rows):
    """rows: one bytes object of width RGBA pixels per row, top to bottom."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw += row
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def draw_attention(path):
    """The attention screen scales this to cover each monitor, anchored at
    the bottom right. At 21:9 it is as wide as any monitor from 5:4 to 21:9
    is, against its height: on each of them it fills the monitor's height
    and loses only some of its left part, so what lies at a given height here
    lies at that height on every monitor.

    The two lines of text stand on its upper part, from 13 % of the height
    down (a title of two lines and the line under it, on a 5:4 monitor, end
    above 60 %): that part is dark and opaque, so that the text reads on
    whatever the captured screen shows. Below it the dark grows lighter, so
    that the captured screen shows through, darkened; the motif, a pause sign
    in a ring, sits in the lower right corner, clear of the text on every
    such monitor."""
    height = 1080
    width = height * 21 // 9
    dark = rgb(0x202A35)
    opaque_to, veil_from, veil = 0.64, 0.74, 0.80
    # The motif's ring, in units of the picture's height.
    cx, cy, radius = width - 0.20 * height, 0.80 * height, 0.13 * height
    unit = radius / 120  # the motif as drawn on a 256-pixel square before
    bars = [(cx + (84 - 128) * unit, cx + (114 - 128) * unit), (cx + (142 - 128) * unit, cx + (172 - 128) * unit)]
    bar_top, bar_bottom = cy + (72 - 128) * unit, cy + (184 - 128) * unit

    def alpha(y):
        v = y / height
        if v <= opaque_to:
            return 1.0
        if v >= veil_from:
            return veil
        t = (v - opaque_to) / (veil_from - opaque_to)
        return 1.0 - (1.0 - veil) * t * t * (3 - 2 * t)

    def pixel(x, y):
        d = math.hypot(x - cx, y - cy)
        if d <= radius:
            if d > radius - 12 * unit:
                return rgb(0xFFFFFF)
            if any(rounded_box(x, y, left, bar_top, right, bar_bottom, 6 * unit) for left, right in bars):
                return rgb(0xFFFFFF)
            return rgb(0x2A7BD6, 0.9)
        return dark[:3] + (alpha(y),)

    def average(samples):
        acc = [0.0, 0.0, 0.0, 0.0]
        for r, g, b, a in samples:
            acc[0] += r * a
            acc[1] += g * a
            acc[2] += b * a
            acc[3] += a
        a = acc[3] / len(samples)
        colour = bytes(round(min(1, c / acc[3]) * 255) for c in acc[:3]) if acc[3] > 0 else b"\0\0\0"
        return colour + bytes([round(a * 255)])

    grid = [(i + 0.5) / 4 for i in range(4)]
    left, right = int(cx - radius) - 1, int(cx + radius) + 2
    rows = []
    for y in range(height):
        # Away from the motif a row is one colour.
        plain = average([pixel(-1.0, y + sy) for sy in grid])
        row = bytearray(plain * width)
        if cy - radius - 1 <= y <= cy + radius + 1:
            for x in range(left, right):
                row[x * 4:x * 4 + 4] = average([pixel(x + sx, y + sy) for sy in grid for sx in grid])
        rows.append(bytes(row))
    write_png(path, width, height, rows)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    draw_app_icon(folder + "/app.png")
    draw_logo(folder + "/logo.png")
    draw_about(folder + "/about.png")
    draw_attention(folder + "/attention.png")
