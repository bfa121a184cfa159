#!/usr/bin/env python3
"""Writes the small UI pictures (PNG) and sound cues (WAV) of the front-end and game scenes.

Everything is drawn from code so the outputs can be rebuilt: python3 scripts/make_flow_assets.py
Outputs go under content/ui/ and content/sounds/ next to this script's repository root.
"""
import math
import os
import struct
import wave
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

# 3x5 bitmap digits for the level numbers.
DIGITS = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"],
    "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"],
    "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"],
    "9": ["111", "101", "111", "001", "111"],
}


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(c)

    def rect(self, x0, y0, x1, y1, c, radius=0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if radius:
                    cx = min(max(x, x0 + radius), x1 - 1 - radius)
                    cy = min(max(y, y0 + radius), y1 - 1 - radius)
                    if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
                        continue
                self.set(x, y, c)

    def ring(self, cx, cy, r_out, r_in, c, upper_only=False):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x - cx, y - cy)
                if r_in <= d <= r_out and (not upper_only or y <= cy):
                    self.set(x, y, c)

    def text(self, s, x, y, scale, c):
        for ch in s:
            glyph = DIGITS[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, c)
            x += 4 * scale

    def png(self):
        raw = b"".join(b"\x00" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def save_png(rel, canvas):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(canvas.png())


def save_wav(rel, samples, rate=22050):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples))


def tone(freq_from, freq_to, seconds, rate=22050, noise=0.0, seed=1):
    out, phase, state = [], 0.0, seed
    n = int(seconds * rate)
    for i in range(n):
        t = i / n
        freq = freq_from + (freq_to - freq_from) * t
        phase += 2 * math.pi * freq / rate
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        rnd = state / 0x3FFFFFFF - 1.0
        env = min(1.0, i / 200.0) * (1.0 - t) ** 2
        out.append(env * ((1 - noise) * math.sin(phase) + noise * rnd) * 0.8)
    return out


def main():
    # Plain widgets.
    c = Canvas(64, 64)
    c.rect(0, 0, 64, 64, (40, 44, 52, 230), radius=10)
    save_png("ui/panel.png", c)
    c = Canvas(128, 48)
    c.rect(0, 0, 128, 48, (196, 40, 36, 255), radius=12)
    c.rect(4, 4, 124, 24, (226, 84, 70, 255), radius=8)
    save_png("ui/button.png", c)
    c = Canvas(48, 48)
    c.rect(0, 0, 48, 48, (60, 60, 60, 200), radius=24)
    c.rect(14, 12, 20, 36, (255, 255, 255, 255))
    c.rect(28, 12, 34, 36, (255, 255, 255, 255))
    save_png("ui/pause.png", c)
    c = Canvas(48, 48)
    c.rect(0, 0, 48, 48, (60, 60, 60, 200), radius=24)
    for y in range(12, 36):
        span = (y - 12) if y < 24 else (36 - y)
        c.rect(16, y, 16 + span + 2, y + 1, (255, 255, 255, 255))
    save_png("ui/arrow_right.png", c)
    c = Canvas(48, 48)
    c.rect(0, 0, 48, 48, (60, 60, 60, 200), radius=24)
    for y in range(12, 36):
        span = (y - 12) if y < 24 else (36 - y)
        c.rect(32 - span - 2, y, 32, y + 1, (255, 255, 255, 255))
    save_png("ui/arrow_left.png", c)

    # Title picture of the splash screen and the menu.
    c = Canvas(256, 96, (0, 0, 0, 0))
    c.rect(0, 0, 256, 96, (20, 24, 20, 255), radius=16)
    c.rect(8, 60, 248, 88, (120, 20, 20, 255), radius=8)
    for i in range(12):
        c.rect(16 + i * 19, 16 + (i % 3) * 6, 30 + i * 19, 52, (90, 150, 60, 255), radius=3)
    save_png("ui/logo.png", c)

    # Padlock for locked levels.
    c = Canvas(64, 64)
    c.ring(32, 28, 16, 10, (210, 210, 210, 255), upper_only=True)
    c.rect(10, 28, 54, 60, (230, 180, 40, 255), radius=6)
    c.rect(29, 38, 35, 52, (90, 60, 10, 255), radius=2)
    save_png("ui/lock.png", c)

    # Level buttons 1..10.
    for level in range(1, 11):
        c = Canvas(96, 96)
        hue = (level - 1) / 10.0
        r = int(120 + 100 * math.sin(2 * math.pi * hue))
        g = int(120 + 100 * math.sin(2 * math.pi * (hue + 1 / 3)))
        b = int(120 + 100 * math.sin(2 * math.pi * (hue + 2 / 3)))
        c.rect(0, 0, 96, 96, (r, g, b, 255), radius=14)
        digits = str(level)
        scale = 8
        width = len(digits) * 4 * scale - scale
        c.text(digits, (96 - width) // 2, (96 - 5 * scale) // 2, scale, (255, 255, 255, 255))
        save_png("ui/level_%d.png" % level, c)

    # Character portraits on the selection screen.
    colours = [(70, 110, 60, 255), (60, 80, 140, 255), (140, 60, 60, 255)]
    for i, col in enumerate(colours):
        c = Canvas(128, 192)
        c.ring(64, 40, 26, 0, (230, 190, 150, 255))
        c.rect(28, 72, 100, 150, col, radius=12)
        c.rect(34, 150, 58, 190, (50, 50, 50, 255))
        c.rect(70, 150, 94, 190, (50, 50, 50, 255))
        save_png("ui/character_%d.png" % i, c)

    # Sounds.
    save_wav("sounds/click.wav", tone(1800, 1200, 0.05))
    save_wav("sounds/player_hurt.wav", tone(420, 260, 0.25, noise=0.3, seed=3))
    save_wav("sounds/player_death.wav", tone(300, 80, 1.0, noise=0.2, seed=5))
    save_wav("sounds/enemy_hurt.wav", tone(220, 150, 0.2, noise=0.5, seed=7))
    save_wav("sounds/enemy_death.wav", tone(180, 60, 0.6, noise=0.6, seed=9))


if __name__ == "__main__":
    main()
