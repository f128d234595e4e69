#!/usr/bin/env python3
"""Draws the Vistrel icon and writes assets/vistrel.ico.

The icon is a rounded square with a violet-to-teal gradient, a soft wave
across its lower half (the "live wallpaper") and a white play triangle.
Every size is drawn from the shapes themselves (4x4 supersampling), not
scaled from one bitmap, so small sizes stay crisp. Frames are stored as PNG,
which every current ICO reader accepts. Only the standard library is used.

Usage: scripts/make-icon.py [output.ico]
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4

TOP = (0x7C, 0x4D, 0xFF)  # violet
BOTTOM = (0x12, 0xB5, 0xCB)  # teal
WAVE = (0xFF, 0xFF, 0xFF, 0.18)
PLAY = (0xFF, 0xFF, 0xFF, 1.0)


def inside_rounded_square(u, v, radius):
    """u, v in [0, 1]; true inside a square with rounded corners."""
    cx = min(max(u, radius), 1 - radius)
    cy = min(max(v, radius), 1 - radius)
    return (u - cx) ** 2 + (v - cy) ** 2 <= radius ** 2


def inside_play(u, v):
    """A right-pointing triangle, centred a little right of the middle."""
    ax, ay = 0.38, 0.27
    bx, by = 0.38, 0.73
    cx, cy = 0.76, 0.50

    def side(px, py, qx, qy, rx, ry):
        return (qx - px) * (ry - py) - (qy - py) * (rx - px)

    d1 = side(ax, ay, bx, by, u, v)
    d2 = side(bx, by, cx, cy, u, v)
    d3 = side(cx, cy, ax, ay, u, v)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def below_wave(u, v):
    return v > 0.68 + 0.07 * math.sin(u * 2 * math.pi * 1.3 + 0.6)


def blend(base, over):
    r, g, b, a = over
    return tuple(base[i] * (1 - a) + (r, g, b)[i] * a for i in range(3))


def render(size):
    pixels = bytearray()
    n = SUPERSAMPLE
    for y in range(size):
        pixels.append(0)  # PNG filter type: none
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / size
                    v = (y + (sy + 0.5) / n) / size
                    if not inside_rounded_square(u, v, 0.22):
                        continue
                    t = v
                    colour = tuple(TOP[i] * (1 - t) + BOTTOM[i] * t for i in range(3))
                    if below_wave(u, v):
                        colour = blend(colour, WAVE)
                    if inside_play(u, v):
                        colour = blend(colour, PLAY)
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
                    acc[3] += 1
            samples = n * n
            if acc[3] == 0:
                pixels += bytes(4)
            else:
                pixels += bytes(
                    (
                        round(acc[0] / acc[3]),
                        round(acc[1] / acc[3]),
                        round(acc[2] / acc[3]),
                        round(255 * acc[3] / samples),
                    )
                )
    return bytes(pixels)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def ico(frames):
    out = struct.pack("<HHH", 0, 1, len(frames))
    offset = 6 + 16 * len(frames)
    entries = b""
    data = b""
    for size, blob in frames:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return out + entries + data


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "assets/vistrel.ico"
    frames = [(size, png(size, render(size))) for size in SIZES]
    with open(target, "wb") as f:
        f.write(ico(frames))


if __name__ == "__main__":
    main()
