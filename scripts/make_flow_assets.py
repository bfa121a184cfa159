#!/usr/bin/env python3
"""Writes the front-end screens and their assets: the UI pictures (PNG), sound cues and music (WAV),
the scene files of the front-end screens, the button, level-button and settings prefabs, the
promotion prefabs (cross promotion, banner, icon), and the game scene's interface panels (only the HUD's own panels; the level roots are left as they are).

Everything is made from code so the outputs can be rebuilt: python3 scripts/make_flow_assets.py
Outputs go under content/ next to this script's repository root and are committed.

Layout rules every screen follows (checked by the ContentLayout tests at 16:9, 4:3 and 21:9):
- canvases are laid out for 1280x720 and scaled by the geometric mean, so a wide or tall window
  shows fewer canvas units in one direction: at 21:9 only about 628 units of height, at 4:3 about
  1108 of width;
- a strip of BANNER units at the top and at the bottom belongs to the banner ads, wherever the ad
  controller puts the banner;
- so every tap target sits within SAFE_HALF_W x SAFE_HALF_H units of the centre, and no two overlap;
- on a screen taller than wide (a phone held upright) a canvas shows PORTRAIT_W units of width, so it
  draws about as large as on the same phone held sideways: what is wider than that has a portrait
  place and size of its own (`portrait=(pos, size)`), rows of buttons turning into columns.
"""
import json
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


def soldier_portrait(name, w, h, ss=3, yaw=32.0):
    """The selection screen's picture of a soldier: his skinned figure from make_characters.py in the
    first pose of his idle clip, turned `yaw` degrees, drawn orthographically with soft light, a rim
    light and a shadow under his feet, anti-aliased by `ss` x `ss` samples. Transparent elsewhere."""
    import make_characters as mc

    def qmul(a, b):
        ax, ay, az, aw = a
        bx, by, bz, bw = b
        return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)

    def qrot(q, v):  # v turned by q: by the inverse of q's inverse
        return mc.quat_rotate_inverse((-q[0], -q[1], -q[2], q[3]), v)

    def axis(ax, deg):
        s, c = math.sin(math.radians(deg) / 2), math.cos(math.radians(deg) / 2)
        return tuple(s * k for k in ax) + (c,)

    def euler(d):  # the engine's order: about y, then x, then z
        return qmul(qmul(axis((0, 1, 0), d[1]), axis((1, 0, 0), d[0])), axis((0, 0, 1), d[2]))

    # The pose: each joint's local rotation (and the body's position) at the idle clip's first key.
    local = {j: ((0.0, 0.0, 0.0, 1.0), off) for j, _, off in mc.JOINTS}
    for track in mc.soldier_clips()["idle"]["tracks"]:
        joint = track["path"].split("/")[-1]
        rot, off = local[joint]
        if track.get("rotation"):
            k = track["rotation"][0]
            rot = tuple(k["quaternion"]) if "quaternion" in k else euler(k["euler"])
        if track.get("position"):
            off = tuple(track["position"][0]["value"])
        local[joint] = (rot, off)
    world = {}
    for j, parent, _ in mc.JOINTS:  # parents come first
        rot, off = local[j]
        if parent is None:
            world[j] = (rot, off)
        else:
            prot, ppos = world[parent]
            p = qrot(prot, off)
            world[j] = (qmul(prot, rot), (ppos[0] + p[0], ppos[1] + p[1], ppos[2] + p[2]))

    f = mc.build_figure(mc.PALETTES[name][0])
    turn = axis((0, 1, 0), yaw)
    light = mc.norm((-0.45, 0.55, 0.7))
    verts = []
    for i, p in enumerate(f.pos):
        pos, nor = [0.0, 0.0, 0.0], [0.0, 0.0, 0.0]
        for j, wt in f.wts[i]:
            if wt <= 0:
                continue
            rot, at = world[j]
            bind = mc.joint_world(j)
            q = qrot(rot, mc.sub(p, bind))
            n = qrot(rot, f.nor[i])
            for k in range(3):
                pos[k] += wt * (q[k] + at[k])
                nor[k] += wt * n[k]
        total = sum(wt for _, wt in f.wts[i] if wt > 0)
        pos = qrot(turn, tuple(x / total for x in pos))
        nor = mc.norm(qrot(turn, tuple(nor)))
        col = mc.colour(name, f, f.tag[i], f.pos[i], f.nor[i])
        diffuse = max(0.0, sum(nor[k] * light[k] for k in range(3)))
        rim = (1.0 - max(0.0, nor[2])) ** 3 * 0.35
        shade = [min(255.0, c * (0.38 + 0.8 * diffuse) + 255 * rim * 0.6) for c in col[:3]]
        verts.append((pos, shade))

    # Orthographic: the figure's height fills the picture but for a margin; its feet near the bottom.
    W, H = w * ss, h * ss
    top, bottom = 1.98, -0.06
    scale = H / (top - bottom)
    sx = lambda x: W / 2 + x * scale
    sy = lambda y: (top - y) * scale
    depth = [-1e9] * (W * H)
    rgb = [None] * (W * H)
    for t in range(0, len(f.idx), 3):
        (p0, c0), (p1, c1), (p2, c2) = (verts[f.idx[t + k]] for k in range(3))
        x0, y0, x1, y1, x2, y2 = sx(p0[0]), sy(p0[1]), sx(p1[0]), sy(p1[1]), sx(p2[0]), sy(p2[1])
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if abs(area) < 1e-9:
            continue
        for py in range(max(0, int(min(y0, y1, y2))), min(H, int(max(y0, y1, y2)) + 1)):
            cy = py + 0.5
            for px in range(max(0, int(min(x0, x1, x2))), min(W, int(max(x0, x1, x2)) + 1)):
                cx = px + 0.5
                b0 = ((x1 - cx) * (y2 - cy) - (x2 - cx) * (y1 - cy)) / area
                b1 = ((x2 - cx) * (y0 - cy) - (x0 - cx) * (y2 - cy)) / area
                b2 = 1.0 - b0 - b1
                if b0 < 0 or b1 < 0 or b2 < 0:
                    continue
                z = b0 * p0[2] + b1 * p1[2] + b2 * p2[2]
                at = py * W + px
                if z > depth[at]:
                    depth[at] = z
                    rgb[at] = tuple(b0 * c0[k] + b1 * c1[k] + b2 * c2[k] for k in range(3))

    c = Canvas(w, h)
    shadow_y, shadow_rx, shadow_ry = sy(0.0), 0.42 * scale, 0.1 * scale
    for y in range(h):
        for x in range(w):
            r = g = b = a = 0.0
            for yy in range(y * ss, y * ss + ss):
                for xx in range(x * ss, x * ss + ss):
                    s = rgb[yy * W + xx]
                    if s is not None:
                        r, g, b, a = r + s[0], g + s[1], b + s[2], a + 1
                    else:
                        d = ((xx + 0.5 - W / 2) / shadow_rx) ** 2 + ((yy + 0.5 - shadow_y) / shadow_ry) ** 2
                        if d < 1:  # the shadow: black, fading out to its edge
                            a += 0.55 * (1 - d)
            if a > 0:
                # The samples are premultiplied (the shadow's are black): divide by the coverage.
                c.set(x, y, [min(255, int(round(v / a))) for v in (r, g, b)] + [int(round(255 * a / (ss * ss)))])
    return c


def make_old_pictures():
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

    # Character portraits on the selection screen: the three soldiers as the game draws them.
    for i in range(3):
        save_png("ui/character_%d.png" % i, soldier_portrait("Soldier%d" % (i + 1), 240, 360))


BANNER = 56          # canvas units kept free for a banner at the top and at the bottom
SAFE_HALF_H = 250    # 628 / 2 - BANNER, rounded down: the 21:9 window's usable half height
SAFE_HALF_W = 540    # 1108 / 2 - margin: the 4:3 window's usable half width
PORTRAIT_W = 700      # the canvas width a screen taller than wide shows (make_levels.py too)
TITLE = "DEADZONE"
FONT_BUTTON = 30


def lerp(a, b, t):
    return a + (b - a) * t


def save_json(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(json.dumps(doc, indent=2) + "\n")


def rt(amin=(0.5, 0.5), amax=None, size=(100, 100), pos=(0, 0), portrait=None):
    """A rect; `portrait` = (pos, size or None for the same size) where the screen stands upright."""
    amax = amax or amin
    r = {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax),
         "sizeDelta": list(size), "anchoredPosition": list(pos)}
    if portrait:
        r.update({"portrait": True, "portraitPosition": list(portrait[0]),
                  "portraitSize": list(portrait[1] or size)})
    return r


FULL = dict(amin=(0, 0), amax=(1, 1), size=(0, 0))


def obj(name, components=(), children=(), oid=None, active=True):
    o = {}
    if oid:
        o["id"] = oid
    o["name"] = name
    if not active:
        o["active"] = False
    o["layer"] = "UI"
    o["components"] = list(components)
    o["children"] = list(children)
    return o


def text(name, value, size, pos=(0, 0), font=30, amin=(0.5, 0.5), align="MiddleCenter", color=None, oid=None,
         portrait=None):
    c = {"type": "Text", "text": value, "fontSize": font, "alignment": align, "raycastTarget": False}
    if color:
        c["color"] = list(color)
    return obj(name, [rt(amin, None, size, pos, portrait), c], oid=oid)


def image(name, sprite, size, pos=(0, 0), amin=(0.5, 0.5), amax=None, color=None, sliced=None, target=False,
          children=(), oid=None, active=True, portrait=None):
    c = {"type": "Image", "raycastTarget": target}
    if sprite:
        c["sprite"] = sprite
    if color:
        c["color"] = list(color)
    if sliced:
        c["imageType"] = "Sliced"
        c["border"] = list(sliced)
    return obj(name, [rt(amin, amax, size, pos, portrait), c], children, oid=oid, active=active)


def background():
    return image("Background", "ui/background.png", (0, 0), amin=(0, 0), amax=(1, 1))


def blocker(name="Dim", alpha=0.72):
    """A full-screen shade that takes every tap meant for what lies under it."""
    return image(name, None, (0, 0), amin=(0, 0), amax=(1, 1), color=(0.02, 0.03, 0.04, alpha), target=True)


def box(name, size, pos=(0, 0), children=(), portrait=None):
    return image(name, "ui/panel.png", size, pos, sliced=(16, 16, 16, 16), children=children, portrait=portrait)


def call(target, component, method, arg=None):
    c = {"target": target, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def button(name, label, onclick, size=(300, 80), pos=(0, 0), amin=(0.5, 0.5), font=FONT_BUTTON, default=False,
           back=False, oid=None, active=True, no_focus=False, info=False, portrait=None):
    comps = [rt(amin, None, size, pos, portrait), {"type": "Button", "onClick": [onclick]}]
    if default or back or no_focus or info:
        hint = {"type": "FocusHint", "defaultFocus": default, "back": back}
        if no_focus:
            hint["noFocus"] = True
        if info:
            hint["info"] = True
        comps.append(hint)
    o = {"prefab": "prefabs/button.json"}
    if oid:
        o["id"] = oid
    o["name"] = name
    if not active:
        o["active"] = False
    o["components"] = comps
    o["children"] = [{"name": "Label", "components": [{"type": "Text", "text": label, "fontSize": font}]}]
    return o


def icon_button(name, sprite, onclick, size, pos, amin=(0.5, 0.5), back=False, no_focus=False, portrait=None):
    comps = [rt(amin, None, size, pos, portrait), {"type": "Image", "sprite": sprite},
             {"type": "Button", "onClick": [onclick]}]
    if back or no_focus:
        comps.append({"type": "FocusHint", "defaultFocus": False, "back": back, "noFocus": no_focus})
    return obj(name, comps)


def canvas_component(order):
    return {"type": "Canvas", "sortingOrder": order, "referenceResolution": [1280, 720], "portraitWidth": PORTRAIT_W}


def canvas(name, components=(), children=(), oid=None, order=0):
    return {**({"id": oid} if oid else {}), "name": name, "layer": "UI",
            "components": [canvas_component(order), rt(**FULL)] + list(components),
            "children": list(children)}


def music(clip):
    return {"type": "SceneMusic", "music": clip, "transition": "sounds/whoosh.wav"}


# ---- Pictures --------------------------------------------------------------------------------------

def make_pictures():
    # Nine-slice panel: rounded corners (radius 12) inside a 16-pixel border, a lighter rim.
    c = Canvas(64, 64)
    c.rect(0, 0, 64, 64, (88, 96, 110, 255), radius=12)
    c.rect(3, 3, 61, 61, (34, 38, 46, 255), radius=10)
    save_png("ui/panel.png", c)
    # Nine-slice button: red with a lighter top half and a dark rim.
    c = Canvas(96, 48)
    c.rect(0, 0, 96, 48, (110, 20, 18, 255), radius=14)
    c.rect(2, 2, 94, 46, (196, 44, 38, 255), radius=12)
    c.rect(5, 4, 91, 22, (230, 96, 80, 255), radius=9)
    save_png("ui/button.png", c)
    # Screen background: a vertical gradient with no corners, stretched over any window.
    c = Canvas(8, 128)
    for y in range(128):
        t = y / 127.0
        col = (int(lerp(22, 10, t)), int(lerp(30, 12, t)), int(lerp(26, 14, t)), 255)
        c.rect(0, y, 8, y + 1, col)
    save_png("ui/background.png", c)
    # Loading bar: its track (nine-slice) and fill.
    c = Canvas(32, 24)
    c.rect(0, 0, 32, 24, (70, 76, 88, 255), radius=8)
    c.rect(2, 2, 30, 22, (16, 18, 22, 255), radius=6)
    save_png("ui/bar_track.png", c)
    c = Canvas(32, 16)
    c.rect(0, 0, 32, 16, (120, 190, 70, 255))
    c.rect(0, 0, 32, 6, (160, 220, 100, 255))
    save_png("ui/bar_fill.png", c)


# ---- Sounds ----------------------------------------------------------------------------------------

NOTES = {"A2": 110.0, "C3": 130.81, "D3": 146.83, "E3": 164.81, "G3": 196.0, "A3": 220.0, "C4": 261.63,
         "D4": 293.66, "E4": 329.63, "G4": 392.0, "A4": 440.0}


def music_loop(pattern, bass, beat, rate=22050, seed=11):
    """A seamless loop: plucked notes of `pattern` over a held bass note per bar, beat seconds each."""
    n = int(len(pattern) * beat * rate)
    out = [0.0] * n
    state = seed
    for k, name in enumerate(pattern):
        if name is None:
            continue
        f = NOTES[name]
        start = int(k * beat * rate)
        length = int(beat * 1.8 * rate)
        for i in range(length):
            idx = (start + i) % n
            t = i / rate
            env = math.exp(-t * 5.0) * min(1.0, i / 60.0)
            out[idx] += 0.22 * env * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t))
    bar = len(pattern) // len(bass)
    for b, name in enumerate(bass):
        f = NOTES[name] / 2
        start = int(b * bar * beat * rate)
        length = int(bar * beat * rate)
        for i in range(length):
            t = i / rate
            env = min(1.0, i / 800.0, (length - i) / 800.0)
            out[(start + i) % n] += 0.18 * env * math.sin(2 * math.pi * f * t)
    # A soft hat on every beat for the game tune's drive.
    for k in range(len(pattern)):
        start = int(k * beat * rate)
        for i in range(int(0.03 * rate)):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            out[(start + i) % n] += 0.04 * (state / 0x3FFFFFFF - 1.0) * (1 - i / (0.03 * rate))
    return out


def make_sounds():
    save_wav("sounds/click.wav", tone(1800, 1200, 0.05))
    save_wav("sounds/denied.wav", tone(220, 160, 0.18, noise=0.1, seed=13))
    save_wav("sounds/whoosh.wav", [s * 0.5 for s in tone(300, 900, 0.22, noise=0.7, seed=17)])
    save_wav("sounds/player_hurt.wav", tone(420, 260, 0.25, noise=0.3, seed=3))
    save_wav("sounds/player_death.wav", tone(300, 80, 1.0, noise=0.2, seed=5))
    save_wav("sounds/enemy_hurt.wav", tone(220, 150, 0.2, noise=0.5, seed=7))
    save_wav("sounds/enemy_death.wav", tone(180, 60, 0.6, noise=0.6, seed=9))
    # The gun's shot, for the gun object's audio source: a short, mostly noise crack with a low thump.
    save_wav("sounds/gun_shot.wav", [s * 1.2 for s in tone(160, 50, 0.16, noise=0.85, seed=29)])
    menu = ["A3", None, "E4", None, "C4", None, "E4", "D4", "G3", None, "D4", None, "C4", None, "D4", "E4"] * 2
    save_wav("sounds/music_menu.wav", music_loop(menu, ["A2", "G3", "A2", "E3"], 0.25))
    game = ["A3", "A3", "C4", "A3", "D4", "A3", "C4", "G3"] * 4
    save_wav("sounds/music_game.wav", music_loop(game, ["A2", "A2", "C3", "G3"], 0.18, seed=23))


# ---- Prefabs ---------------------------------------------------------------------------------------

def make_prefabs():
    save_json("prefabs/button.json", {
        "name": "Button", "layer": "UI",
        "components": [rt(size=(280, 80)),
                       {"type": "Image", "sprite": "ui/button.png", "imageType": "Sliced", "border": [16, 16, 16, 16]},
                       {"type": "Button"}],
        "children": [{"name": "Label", "layer": "UI",
                      "components": [rt(**FULL), {"type": "Text", "text": "Button", "fontSize": FONT_BUTTON,
                                                  "raycastTarget": False}]}]})
    save_json("prefabs/level_button.json", {
        "name": "LevelButton", "layer": "UI",
        "components": [rt(size=(140, 140)), {"type": "Image", "sprite": "ui/level_1.png"}, {"type": "Button"},
                       {"type": "TapMessage", "message": ""}],
        "children": [{"name": "lock", "layer": "UI",
                      "components": [rt((1, 0), None, (60, 60), (-26, 26)),
                                     {"type": "Image", "sprite": "ui/lock.png", "raycastTarget": False}]}]})
    # Settings: a canvas of its own above the screen (and the promotion icon), shown by open().
    rows = []
    sp = "#settingsPanel"

    # Upright, each row draws 620 units wide: the name, then the controls closer together.
    def row(name, y, children):
        return obj(name, [rt(size=(700, 52), pos=(0, y), portrait=((0, y), (620, 52)))], [
            text("Name", label_of[name], (300, 52), (-190, 0), 28, align="MiddleLeft",
                 portrait=((-160, 0), (280, 52)))] + children)

    label_of = {}

    def stepper(name, label, down, up, y):
        label_of[name] = label
        return row(name, y, [
            button("Down", "-", call(sp, "SettingsPanel", down), (64, 52), (50, 0), font=34, portrait=((30, 0), None)),
            text("Value", "", (150, 52), (160, 0), 28, portrait=((130, 0), (120, 52))),
            button("Up", "+", call(sp, "SettingsPanel", up), (64, 52), (270, 0), font=34,
                   default=(name == "Music"), portrait=((230, 0), None)),
        ])

    def toggle(name, label, method, y):
        label_of[name] = label
        return row(name, y, [
            button("Toggle", "", call(sp, "SettingsPanel", method), (284, 52), (160, 0), font=28,
                   portrait=((150, 0), (240, 52))),
        ])

    rows = [stepper("Music", "Music", "musicDown", "musicUp", 138),
            stepper("Effects", "Effects", "effectsDown", "effectsUp", 80),
            stepper("Sensitivity", "Look sensitivity", "sensitivityDown", "sensitivityUp", 22),
            stepper("ControlsSize", "Controls size", "controlsSmaller", "controlsBigger", -36),
            toggle("ControlsSide", "Controls side", "toggleControlsSide", -94),
            toggle("Fullscreen", "Full screen", "toggleFullscreen", -152)]
    save_json("prefabs/settings_panel.json", {
        "id": "settingsPanel", "name": "Settings", "layer": "UI", "active": False,
        "components": [canvas_component(20), rt(**FULL),
                       {"type": "SettingsPanel", "panel": "#settingsPanel",
                        "musicLabel": "#settingsPanel/Box/Music/Value",
                        "effectsLabel": "#settingsPanel/Box/Effects/Value",
                        "sensitivityLabel": "#settingsPanel/Box/Sensitivity/Value",
                        "controlsSizeLabel": "#settingsPanel/Box/ControlsSize/Value",
                        "controlsSideLabel": "#settingsPanel/Box/ControlsSide/Toggle/Label",
                        "fullscreenLabel": "#settingsPanel/Box/Fullscreen/Toggle/Label",
                        "fullscreenRow": "#settingsPanel/Box/Fullscreen"}],
        "children": [blocker(),
                     box("Box", (780, 500), portrait=((0, 0), (660, 500)), children=[
                         text("Title", "Settings", (600, 60), (0, 202), 44)] + rows + [
                         button("Close", "Close", call(sp, "SettingsPanel", "close"), (220, 56), (0, -216),
                                back=True)])]})


# ---- Promotions ------------------------------------------------------------------------------------

# The local feed server that scripts/play starts; the ads code reads these three settings.
FEED = "http://127.0.0.1:8765/feeds/"


def feed_urls():
    return {"crossPromoXMLUrlIOS": FEED + "ios.xml", "crossPromoXMLUrlAndroid": FEED + "android.xml",
            "crossPromoXMLUrlWeb": FEED + "android.xml"}


def hidden_group():
    """Alpha 0 until the component has a game to show."""
    return {"type": "CanvasGroup", "alpha": 0, "interactable": True, "blocksRaycasts": True}


def make_promos():
    # The cross promotion: a full-screen shade that keeps taps from the screen underneath, and a panel
    # in the safe area with the picture, its title, Follow below and Close at the panel's top right.
    # The picture follows too; nothing overlaps, so every tap target stays whole.
    cp = "#cp"
    follow = call(cp, "CrossPromo", "goPromoGame")
    panel_w, panel_h = 600, 2 * (SAFE_HALF_H - 10)
    save_json("prefabs/cross_promo.json", {"name": "CrossPromoTemplate", "layer": "UI", "children": [
        {"name": "CrossPromoCanvas", "layer": "UI",
         "components": [rt(**FULL), canvas_component(0)],
         "children": [obj("CrossPromo", [
             rt(**FULL), hidden_group(),
             {"type": "CrossPromo", **feed_urls(), "txtTitle": cp + "/_t8t_title", "imgPromo512": cp + "/_promo512"}],
             [blocker("Backdrop", 0.85),
              box("Panel", (panel_w, panel_h)),
              obj("_promo512", [rt(size=(300, 300), pos=(0, 70)), {"type": "RawImage"},
                                {"type": "Button", "onClick": [follow]}]),
              text("_t8t_title", "", (560, 44), (0, -112), 32),
              button("Follow", "PLAY NOW", follow, (260, 64), (0, -185), default=True),
              button("Close", "X", call(cp, "CrossPromo", "closePromoGame"), (56, 56),
                     (panel_w // 2 - 36, panel_h // 2 - 36), font=30, back=True)],
             oid="cp")]}]})

    # Banner and icon: a tile whose own object carries the component, the canvas group and the tap
    # control; a picture and a text below it. Both keep clear of the banner ads' strips.
    # picture and label: (pos, size) and, for a screen standing upright, optionally (pos, size) again.
    def part(place):
        r = {"type": "RectTransform", "anchoredPosition": place[0], "sizeDelta": place[1]}
        if len(place) > 2:
            r.update({"portrait": True, "portraitPosition": place[2][0], "portraitSize": place[2][1]})
        return r

    def tile(canvas_name, name, component, text_field, place, picture, label, font):
        p = "#promo"
        return {"name": canvas_name,
                "components": [rt(**FULL), canvas_component(4)],
                "children": [{"id": "promo", "name": name, "components": [
                    place, hidden_group(), {"type": "Image", "color": [0.1, 0.1, 0.1, 0.9]},
                    {"type": component, **feed_urls(), text_field: p + "/Text", "promoImage": p + "/Picture"},
                    {"type": "Button", "onClick": [call(p, component, "goPromoGame")]}],
                    "children": [
                        {"name": "Picture", "components": [
                            part(picture),
                            {"type": "RawImage"}]},
                        {"name": "Text", "components": [
                            part(label),
                            {"type": "Text", "text": "", "fontSize": font}]}]}]}

    # The banner: bottom centre, standing on the bottom banner strip; narrower upright.
    save_json("prefabs/promo_banner.json", tile(
        "PromoBannerCanvas", "PromoBanner", "PromoBanner", "bannerText",
        rt((0.5, 0), None, (728, 90), (0, BANNER + 12 + 45), portrait=((0, BANNER + 12 + 45), (660, 90))),
        ([-319, 0], [90, 90], ([-285, 0], [90, 90])), ([64, 0], [600, 90], ([45, 0], [540, 90])), 24))
    # The icon: top right, under the top banner strip and clear of the menu.
    save_json("prefabs/promo_icon.json", tile(
        "PromoIconCanvas", "PromoIcon", "PromoIcon", "gameName",
        rt((1, 1), None, (160, 190), (-100, -BANNER - 12 - 95)), ([0, 17], [150, 150]), ([0, -77], [160, 36]), 24))


# ---- Screens ---------------------------------------------------------------------------------------

def title(y, font=96, size=(900, 110), portrait_y=None):
    return text("Title", TITLE, size, (0, y), font, color=(0.93, 0.76, 0.26, 1),
                portrait=((0, y if portrait_y is None else portrait_y), (PORTRAIT_W - 40, size[1])))


def make_consent():
    c = "#consent"
    save_json("scenes/privacy_policy.json", {"name": "PrivacyPolicy", "objects": [
        canvas("PrivacyPolicy", [
            {"type": "PrivacyPolicyController", "PrivacyPolicyLink": "https://www.merrowgames.example/privacy-policy"},
            music("sounds/music_menu.wav")], [
            background(),
            # Upright: the text over a column of the three buttons, Continue first.
            box("Box", (1040, 420), (0, 10), portrait=((0, 0), (640, 800))),
            text("Heading", "Privacy Policy", (900, 70), (0, 170), 48, portrait=((0, 320), (600, 70))),
            text("Body", "We use advertising and analytics services that may collect device identifiers. "
                 "Please read our privacy policy. Tap Continue to accept it.", (940, 170), (0, 50), 28,
                 portrait=((0, 150), (580, 250))),
            button("Privacy", "Privacy Policy", call(c, "PrivacyPolicyController", "OnClickPrivayButton"),
                   (300, 80), (-340, -120), portrait=((0, -190), None)),
            button("Quit", "Quit", call(c, "PrivacyPolicyController", "OnClickQuitButton"), (260, 80), (0, -120),
                   portrait=((0, -290), None)),
            button("Continue", "Continue", call(c, "PrivacyPolicyController", "OnClickContinueButton"),
                   (300, 80), (340, -120), default=True, portrait=((0, -90), None)),
        ], oid="consent")]})


def make_splash():
    save_json("scenes/splash.json", {"name": "Splash", "objects": [
        canvas("Splash", [{"type": "SplashScene"}, music("sounds/music_menu.wav")], [
            background(),
            title(110, 120, (1000, 140)),
            text("Tagline", "Hold the line. Stay alive.", (800, 50), (0, 20), 32, color=(0.8, 0.84, 0.8, 1),
                 portrait=((0, 20), (PORTRAIT_W - 40, 50))),
            image("Logo", "ui/logo.png", (320, 120), (0, -100)),
            text("Loading", "Loading...", (400, 50), (0, -200), 30),
        ])]})


def make_main_menu():
    m = "#menu"
    settings = {"prefab": "prefabs/settings_panel.json", "id": "menuSettings", "name": "Settings"}
    save_json("scenes/main_menu.json", {"name": "MainMenu", "objects": [
        canvas("MainMenu", [
            {"type": "MainMenuUI", "BtnClickClip": "sounds/click.wav", "TemporaryLoading": "#menu/TemporaryLoading",
             "promoIcon": "#promoicon", "quitButton": "#menu/Quit"},
            music("sounds/music_menu.wav")], [
            background(),
            # Upright the row of three turns into a column under Play.
            title(185, portrait_y=280),
            text("Tagline", "Zombie action", (600, 40), (0, 118), 28, color=(0.8, 0.84, 0.8, 1),
                 portrait=((0, 213), None)),
            button("Play", "Play", call(m, "MainMenuUI", "btn_Play"), (340, 96), (0, 40), font=40, default=True,
                   portrait=((0, 110), None)),
            button("MoreFun", "More Games", call(m, "MainMenuUI", "btn_More_Fun"), (270, 76), (-300, -70),
                   portrait=((0, -10), None)),
            button("RateUs", "Rate Us", call(m, "MainMenuUI", "btn_rate_Now"), (270, 76), (0, -70),
                   portrait=((0, -105), None)),
            button("SettingsButton", "Settings", call("#menuSettings", "SettingsPanel", "open"), (270, 76),
                   (300, -70), portrait=((0, -200), None)),
            button("Quit", "Quit", call(m, "MainMenuUI", "btn_Quit"), (220, 70), (0, -170),
                   portrait=((0, -295), None)),
            image("TemporaryLoading", None, (0, 0), amin=(0, 0), amax=(1, 1), color=(0, 0, 0, 0.8), target=True,
                  children=[text("Label", "Loading...", (400, 60), (0, 0), 36)]),
        ], oid="menu"),
        {"id": "promoicon", "prefab": "prefabs/promo_icon.json", "active": False},
        {"prefab": "prefabs/merrow_sdk.json"},
        settings]})


def soldier_values(i):
    """Health and walking speed of soldier i (1..3) as its prefab (scripts/make_levels.py) sets them."""
    doc = json.load(open(os.path.join(ROOT, "prefabs", "soldier%d.json" % i)))
    found = []

    def walk(o):
        for c in o.get("components", []):
            if c.get("type") == "PlayerController":
                found.append((c["playerHealthPoints"], c["moveSpeed"]))
        for ch in o.get("children", []):
            walk(ch)
    walk(doc)
    if not found:
        raise SystemExit("prefabs/soldier%d.json: no PlayerController" % i)
    return found[0]


def make_selection():
    s = "#sel"
    names = [("Sergeant Cole", "Standard kit. The lightest armour of the three."),
             ("Ranger Vale", "Scout armour: takes more blows than Cole, just as quick."),
             ("Commando Rook", "Heavy armour: the hardest to bring down, and no slower.")]
    stats = []
    for i in range(3):
        health, speed = soldier_values(i + 1)
        stats.append("Health %d    Speed %s m/s" % (health, ("%.1f" % speed).rstrip("0").rstrip(".")))
    players = [image("Character%d" % i, "ui/character_%d.png" % i, (180, 270), active=(i == 0),
                     children=[image("Lock", "ui/lock.png", (96, 96), active=False)]) for i in range(3)]
    specs = [image("Spec%d" % i, "ui/panel.png", (0, 0), amin=(0, 0), amax=(1, 1), sliced=(16, 16, 16, 16),
                   active=(i == 0), children=[
                       obj("Name", [rt((0, 1), (1, 1), (0, 60), (0, -40)),
                                    {"type": "Text", "text": n, "fontSize": 34, "raycastTarget": False}]),
                       obj("Description", [rt((0, 0), (1, 1), (-40, -150), (0, -2)),
                                           {"type": "Text", "text": d, "fontSize": 26, "raycastTarget": False}]),
                       obj("Stats", [rt((0, 0), (1, 0), (-40, 50), (0, 40)),
                                     {"type": "Text", "text": stats[i], "fontSize": 28,
                                      "color": [0.95, 0.8, 0.3, 1], "raycastTarget": False}])])
             for i, (n, d) in enumerate(names)]
    save_json("scenes/character_selection.json", {"name": "CharacterSelection", "objects": [
        canvas("Selection", [
            {"type": "SelectionHandler", "parentPlayer": "#sel/Players", "parentSpecs": "#sel/Specs",
             "startButton": "#sel/Start", "information": "#sel/Information"},
            music("sounds/music_menu.wav")], [
            background(),
            # Upright: the soldier between the arrows, his card under him, Back and Start at the bottom.
            text("Title", "Choose your soldier", (900, 70), (0, 212), 44, portrait=((0, 430), (660, 70))),
            obj("Players", [rt(size=(200, 280), pos=(-250, 20), portrait=((0, 240), None))], players),
            obj("Specs", [rt(size=(480, 290), pos=(270, 20), portrait=((0, -120), (600, 290)))], specs),
            text("Information", "", (440, 40), (-250, -150), 28, color=(0.95, 0.8, 0.3, 1),
                 portrait=((0, 70), (600, 40))),
            icon_button("Previous", "ui/arrow_left.png", call(s, "SelectionHandler", "previous"), (90, 90),
                        (-430, 20), portrait=((-200, 240), None)),
            icon_button("Next", "ui/arrow_right.png", call(s, "SelectionHandler", "next"), (90, 90), (-70, 20),
                        portrait=((200, 240), None)),
            button("Back", "Back", call(s, "SelectionHandler", "back"), (240, 76), (-400, -210), back=True,
                   portrait=((-160, -330), None)),
            button("Start", "Start", call(s, "SelectionHandler", "startBtn"), (240, 76), (400, -210),
                   default=True, portrait=((160, -330), None)),
        ], oid="sel")]})


def make_level_map():
    levels = []
    for k in range(10):
        # Five to a row; upright three to a row, the tenth alone in the middle under them.
        row, col = divmod(k, 5)
        up_row, up_col = divmod(k, 3)
        up_x = 0 if k == 9 else -200 + up_col * 200
        levels.append({"prefab": "prefabs/level_button.json", "name": "Level%d" % (k + 1), "components": [
            rt(size=(130, 130), pos=(-400 + col * 200, 100 - row * 155), portrait=((up_x, 330 - up_row * 155), None)),
            {"type": "Image", "sprite": "ui/level_%d.png" % (k + 1)},
            {"type": "Button", "onClick": [call("#map", "LevelSelection", "btnSelectLevel", k + 1)]}]
            + ([{"type": "FocusHint", "defaultFocus": True, "back": False}] if k == 0 else [])})
    save_json("scenes/level_selection.json", {"name": "LevelSelection", "objects": [
        canvas("LevelSelection", [music("sounds/music_menu.wav")], [
            background(),
            text("Title", "Select a level", (900, 70), (0, 212), 44, portrait=((0, 480), (660, 70))),
            {"id": "map", "name": "LevelMap", "layer": "UI", "components": [
                rt(**FULL),
                {"type": "LevelSelection", "BtnClickClip": "sounds/click.wav", "Reset": False, "UnlockAll": False,
                 "promoIcon": None, "levels": ["#map/Level%d" % (k + 1) for k in range(10)],
                 "lockSprite": "ui/lock.png", "multipleLocks": False, "multipleLockSprite": []}],
             "children": levels},
            button("Back", "Back", call("#map", "LevelSelection", "btn_back"), (240, 76), (-400, -210), back=True,
                   portrait=((0, -300), None)),
        ])]})


def make_loading():
    save_json("scenes/loading.json", {"name": "LoadingScene", "objects": [
        canvas("Loading", [{"type": "LoadingScene", "progressBar": "#loading/Bar/Fill",
                            "progressLabel": "#loading/Label"}, music("sounds/music_menu.wav")], [
            background(),
            title(120, 110, (1000, 130)),
            text("Tip", "Zombies hear gunfire. Keep moving.", (900, 44), (0, 20), 28, color=(0.8, 0.84, 0.8, 1),
                 portrait=((0, 20), (PORTRAIT_W - 60, 88))),
            text("Label", "Loading 0%", (400, 50), (0, -90), 32),
            image("Bar", "ui/bar_track.png", (620, 36), (0, -150), sliced=(8, 8, 8, 8), children=[
                {"name": "Fill", "layer": "UI", "components": [
                    rt((0, 0), (1, 1), (-12, -12), (0, 0)),
                    {"type": "Image", "sprite": "ui/bar_fill.png", "imageType": "Filled",
                     "fillMethod": "Horizontal", "fillAmount": 0, "raycastTarget": False}], "children": []}]),
        ], oid="loading")]})


# What each mission kind asks of the player (index = kind).
# The goal in one line first, then how.
BRIEFINGS = [
    "GOAL: finish the nine training steps.\nFollow the panels at the bottom of the screen: move, look around, aim and"
    " shoot.",
    "GOAL: reach the marked car before TIME runs out.\nYou have 30 seconds. Your gun is holstered.",
    "GOAL: shoot every enemy soldier.\nSniper duty: hold your position. You cannot move in this mission.",
    "GOAL: reach the extraction pad before TIME runs out.\nYou have 120 seconds. The radar marks the pad. Mind the"
    " barricades.",
    "GOAL: plant the time bomb, then run.\nWalk onto the marked spot. Be at least 8 metres away when it blows.",
    "GOAL: hunt down every enemy soldier.\nMove freely and watch your back.",
]
DEFAULT_BRIEFING = "GOAL: reach the end of the level.\nFight your way through the zombies."


# The shade under the game screen's panels: the HUD and the training text under it cannot be read.
GAME_SHADE = 1.0


def make_gameplay_hud():
    """Rewrites only the HUD's own panels in the game scene; everything else stays as it is."""
    path = os.path.join(ROOT, "scenes/gameplay.json")
    doc = json.load(open(path))
    g = "#gm"
    hud = next(o for o in doc["objects"] if o.get("name") == "HUD")
    hud_components = [c for c in hud["components"] if c["type"] != "SceneMusic"] + [music("sounds/music_game.wav")]
    for c in hud_components:
        if c["type"] == "Canvas":
            c["portraitWidth"] = PORTRAIT_W
    hud["components"] = hud_components
    mine = {"GamePlayPanel", "PausePanel", "GameOverPanel", "LevelCompletePanel", "MissionPanel", "PleaseWaitPanel",
            "Settings"}
    others = [c for c in hud["children"] if c.get("name") not in mine]
    # Upright the panels are narrower and their buttons stand in a column.
    panel_text = lambda t, y, up_y: text("Title", t, (700, 80), (0, y), 56, portrait=((0, up_y), (600, 80)))
    # While the game is played the arrows, Space and the controller's stick and A are the game's: these
    # two take no focus (Escape or B still pauses; Tab or Y opens the briefing).
    play = obj("GamePlayPanel", [rt(**FULL)], [
        icon_button("Pause", "ui/pause.png", call(g, "GameManager", "btn_pause"), (80, 80),
                    (-60, -BANNER - 14 - 40), amin=(1, 1), back=True, no_focus=True),
        button("Mission", "Mission", call("#brief", "MissionUI", "btnOpenBriefing"), (200, 64),
               (130, -BANNER - 14 - 32), amin=(0, 1), no_focus=True, info=True),
    ], oid="play")
    pause = obj("PausePanel", [rt(**FULL)], [
        blocker(alpha=GAME_SHADE), box("Box", (520, 430)),
        panel_text("Paused", 160, 160),
        button("Resume", "Resume", call(g, "GameManager", "btn_resume"), (320, 80), (0, 60), default=True,
               back=True),
        button("Settings", "Settings", call("#hudSettings", "SettingsPanel", "open"), (320, 80), (0, -40)),
        button("MainMenu", "Main Menu", call(g, "GameManager", "btn_MainMenu"), (320, 80), (0, -140)),
    ], oid="pause", active=False)
    over = obj("GameOverPanel", [rt(**FULL)], [
        blocker(alpha=GAME_SHADE), box("Box", (760, 380), portrait=((0, 0), (620, 440))),
        panel_text("Game Over", 110, 140),
        button("Replay", "Replay", call(g, "GameManager", "btn_Replay"), (300, 80), (-170, -60), default=True,
               portrait=((0, 20), None)),
        button("MainMenu", "Main Menu", call(g, "GameManager", "btn_MainMenu"), (300, 80), (170, -60),
               portrait=((0, -100), None)),
    ], oid="over", active=False)
    complete = obj("LevelCompletePanel", [rt(**FULL)], [
        blocker(alpha=GAME_SHADE), box("Box", (760, 440), portrait=((0, 0), (620, 540))),
        panel_text("Level Complete", 150, 190),
        button("Next", "Next Level", call(g, "GameManager", "btn_Next"), (320, 80), (0, 40), default=True,
               portrait=((0, 70), None)),
        button("Replay", "Replay", call(g, "GameManager", "btn_Replay"), (300, 80), (-170, -90),
               portrait=((0, -40), None)),
        button("MainMenu", "Main Menu", call(g, "GameManager", "btn_MainMenu"), (300, 80), (170, -90),
               portrait=((0, -150), None)),
    ], oid="complete", active=False)
    mission = obj("MissionPanel", [rt(**FULL)], [
        blocker(alpha=GAME_SHADE), box("Box", (980, 440), portrait=((0, 0), (640, 660))),
        text("Title", "Mission", (700, 70), (0, 165), 48, color=(0.93, 0.76, 0.26, 1), portrait=((0, 265), (600, 70))),
        text("Briefing", "", (880, 200), (0, 30), 32, portrait=((0, 50), (580, 320))),
        button("Close", "Close", call("#brief", "MissionUI", "btnCloseBriefing"), (240, 76), (0, -160),
               default=True, back=True, portrait=((0, -250), None)),
    ], oid="missionPanel", active=False)
    wait = obj("PleaseWaitPanel", [rt(**FULL), {"type": "Image", "color": [0, 0, 0, 0.85], "raycastTarget": True}], [
        text("Label", "Please wait...", (500, 70), (0, 0), 40)], oid="wait")
    settings = {"prefab": "prefabs/settings_panel.json", "id": "hudSettings", "name": "Settings"}
    hud["children"] = [play] + others + [pause, over, complete, mission, wait, settings]
    brief = next(o for o in doc["objects"] if o.get("name") == "MissionUI")
    for c in brief["components"]:
        if c["type"] == "MissionUI":
            c.update({"panelMission": "#missionPanel", "briefingText": "#missionPanel/Briefing",
                      "briefingTitle": "#missionPanel/Title", "levelManager": "#levels",
                      "missionTexts": BRIEFINGS, "defaultText": DEFAULT_BRIEFING, "openOnFirstPlay": True})
    save_json("scenes/gameplay.json", doc)


def main():
    make_pictures()
    make_old_pictures()
    make_sounds()
    make_prefabs()
    make_promos()
    make_consent()
    make_splash()
    make_main_menu()
    make_selection()
    make_level_map()
    make_loading()
    make_gameplay_hud()


if __name__ == "__main__":
    main()
