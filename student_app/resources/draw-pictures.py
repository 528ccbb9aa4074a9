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


def draw_attention(path):
    size = 256

    def pixel(x, y):
        c = size / 2
        d = math.hypot(x - c, y - c)
        if d > 120:
            return (0, 0, 0, 0)
        if d > 108:
            return rgb(0xFFFFFF)
        # Pause: two bars inside the disc.
        if rounded_box(x, y, 84, 72, 114, 184, 6) or rounded_box(x, y, 142, 72, 172, 184, 6):
            return rgb(0xFFFFFF)
        return rgb(0x2A7BD6, 0.85)

    png(path, size, size, pixel)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    draw_app_icon(folder + "/app.png")
    draw_logo(folder + "/logo.png")
    draw_about(folder + "/about.png")
    draw_attention(folder + "/attention.png")
