#!/usr/bin/env python3
"""Writes the sample promotion pictures under content/feeds/pictures/: small RGB PNGs, each a
diagonal two-colour gradient with a light frame, made with zlib and struct only."""
import os
import struct
import sys
import zlib

PICTURES = {
    "game1.png": ((200, 40, 40), (60, 10, 10)),
    "game2.png": ((40, 160, 60), (10, 50, 20)),
    "game3.png": ((40, 80, 200), (10, 20, 70)),
    "game4.png": ((220, 170, 30), (80, 50, 10)),
    "game5.png": ((150, 50, 190), (40, 10, 60)),
}
SIZE = 64


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(pixel(x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def gradient(a, b):
    def pixel(x, y):
        if x < 2 or y < 2 or x >= SIZE - 2 or y >= SIZE - 2:
            return (235, 235, 235)
        t = (x + y) / (2 * (SIZE - 1))
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))
    return pixel


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "feeds", "pictures")
    out = sys.argv[1] if len(sys.argv) > 1 else root
    os.makedirs(out, exist_ok=True)
    for name, (a, b) in PICTURES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(SIZE, SIZE, gradient(a, b)))


if __name__ == "__main__":
    main()
