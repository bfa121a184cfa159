"""The characters: skinned meshes on one skeleton, and the animation clips and controllers that move it.

Called by make_levels.py (which writes and checks the files). Output under content/:
- meshes/characters.gltf: smooth low-poly figures (lofted rings, vertex colours for the palette) skinned
  to a 17-joint skeleton: the soldiers (helmet, vest, backpack, carbine), the enemy soldier, the
  survivor, the walking zombies in three colourings and the leaner runners in two; the colourings of one
  figure share its vertices, joints and weights.
- anim/player, anim/zombie, anim/survivor: clips for that skeleton; anim/*.controller.json.

A character object holds a "Rig" child (scaled for a zombie's size) with the skinned "Skin" renderer and
the joint objects under "Body" (the joint names below). Standard library only and deterministic.
"""
import base64
import json
import math
import struct

CHAR_MESH = "meshes/characters.gltf"
RIG = "Rig"

# Joint name, parent, offset from the parent in the bind pose (metres; the figure stands on y = 0 facing
# +z, arms hanging at its sides).
JOINTS = [
    ("Body", None, (0.0, 1.0, 0.0)),
    ("Spine", "Body", (0.0, 0.12, 0.0)),
    ("Chest", "Spine", (0.0, 0.22, 0.0)),
    ("Neck", "Chest", (0.0, 0.24, 0.0)),
    ("Head", "Neck", (0.0, 0.08, 0.0)),
    ("LeftArm", "Chest", (-0.19, 0.2, 0.0)),
    ("LeftForearm", "LeftArm", (0.0, -0.28, 0.0)),
    ("LeftHand", "LeftForearm", (0.0, -0.25, 0.0)),
    ("RightArm", "Chest", (0.19, 0.2, 0.0)),
    ("RightForearm", "RightArm", (0.0, -0.28, 0.0)),
    ("RightHand", "RightForearm", (0.0, -0.25, 0.0)),
    ("LeftLeg", "Body", (-0.1, -0.04, 0.0)),
    ("LeftShin", "LeftLeg", (0.0, -0.45, 0.0)),
    ("LeftFoot", "LeftShin", (0.0, -0.43, 0.0)),
    ("RightLeg", "Body", (0.1, -0.04, 0.0)),
    ("RightShin", "RightLeg", (0.0, -0.45, 0.0)),
    ("RightFoot", "RightShin", (0.0, -0.43, 0.0)),
]
JOINT_INDEX = {name: i for i, (name, _, _) in enumerate(JOINTS)}


def joint_world(name):
    x = y = z = 0.0
    while name:
        _, parent, (dx, dy, dz) = JOINTS[JOINT_INDEX[name]]
        x, y, z = x + dx, y + dy, z + dz
        name = parent
    return (x, y, z)


def joint_path(name):
    """The joint's path under the animated character, e.g. "Rig/Body/Spine"."""
    parts = []
    while name:
        parts.append(name)
        name = JOINTS[JOINT_INDEX[name]][1]
    return "/".join([RIG] + parts[::-1])


def hash01(*v):
    """A deterministic value in [0, 1) from a few numbers (colour noise)."""
    h = 2166136261
    for x in v:
        for b in struct.pack("<i", int(round(x * 1000))):
            h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return (h & 0xFFFFFF) / float(0x1000000)


# ---- Geometry -------------------------------------------------------------------------------------------

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    n = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-9 else (0.0, 1.0, 0.0)


class Figure:
    """Vertices with normals, region tags (for colouring) and joint weights; triangles."""

    def __init__(self):
        self.pos, self.nor, self.tag, self.wts, self.idx = [], [], [], [], []

    def vertex(self, p, n, tag, weights):
        self.pos.append(p)
        self.nor.append(norm(n))
        self.tag.append(tag)
        self.wts.append(weights)
        return len(self.pos) - 1

    def tube(self, a, b, rings, segs, tag, weights, side=(1.0, 0.0, 0.0), caps=(True, True)):
        """A lofted tube from a to b. rings: [(t, rx, rz)], radii across `side` and the third axis.
        tag(t, angle) names the region of a vertex; weights(t) its joints. Closed by caps at its ends."""
        axis = norm(sub(b, a))
        u = norm(sub(side, tuple(axis[k] * sum(side[i] * axis[i] for i in range(3)) for k in range(3))))
        v = cross(axis, u)
        grid = []
        for ri, (t, rx, rz) in enumerate(rings):
            c = tuple(a[k] + (b[k] - a[k]) * t for k in range(3))
            # The slope of the radius along the tube tilts the normals of a tapering ring.
            t0, rx0, rz0 = rings[max(ri - 1, 0)]
            t1, rx1, rz1 = rings[min(ri + 1, len(rings) - 1)]
            length = math.dist(a, b) * max(t1 - t0, 1e-6)
            slope = -((rx1 + rz1) - (rx0 + rz0)) * 0.5 / length
            row = []
            for s in range(segs):
                ang = 2 * math.pi * s / segs
                ca, sa = math.cos(ang), math.sin(ang)
                p = tuple(c[k] + u[k] * rx * ca + v[k] * rz * sa for k in range(3))
                # The ellipse's normal, tilted by the taper.
                n = tuple(u[k] * ca / max(rx, 1e-4) + v[k] * sa / max(rz, 1e-4) for k in range(3))
                n = norm(n)
                n = norm(tuple(n[k] + axis[k] * slope for k in range(3)))
                row.append(self.vertex(p, n, tag(t, ang), weights(t)))
            grid.append(row)
        for r in range(len(grid) - 1):
            for s in range(segs):
                a0, a1 = grid[r][s], grid[r][(s + 1) % segs]
                b0, b1 = grid[r + 1][s], grid[r + 1][(s + 1) % segs]
                self.idx += [a0, b0, b1, a0, b1, a1]
        for end, (row, t, sign) in enumerate(((grid[0], rings[0][0], -1), (grid[-1], rings[-1][0], 1))):
            if not caps[end]:
                continue
            c = tuple(a[k] + (b[k] - a[k]) * t for k in range(3))
            n = tuple(axis[k] * sign for k in range(3))
            ci = self.vertex(c, n, tag(t, 0.0), weights(t))
            for s in range(segs):
                p0, p1 = row[s], row[(s + 1) % segs]
                self.idx += [ci, p1, p0]  # turned outwards by outward()

    def box(self, lo, hi, tag, weights):
        (x0, y0, z0), (x1, y1, z1) = lo, hi
        faces = [((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
                 ((-1, 0, 0), [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)]),
                 ((0, 1, 0), [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)]),
                 ((0, -1, 0), [(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)]),
                 ((0, 0, 1), [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)]),
                 ((0, 0, -1), [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)])]
        for n, quad in faces:
            ids = [self.vertex(p, n, tag, weights) for p in quad]
            self.idx += orient(self.pos, n, [ids[0], ids[1], ids[2], ids[0], ids[2], ids[3]])


def orient(pos, n, tri6):
    a, b, c = pos[tri6[0]], pos[tri6[1]], pos[tri6[2]]
    cr = cross(sub(b, a), sub(c, a))
    if cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] >= 0:
        return tri6
    return [tri6[0], tri6[2], tri6[1], tri6[3], tri6[5], tri6[4]]


def outward(fig, first_index):
    """Flips the triangles from `first_index` on whose face normal points against their vertex normals."""
    idx = fig.idx
    for t in range(first_index, len(idx), 3):
        a, b, c = idx[t], idx[t + 1], idx[t + 2]
        cr = cross(sub(fig.pos[b], fig.pos[a]), sub(fig.pos[c], fig.pos[a]))
        n = tuple(fig.nor[a][k] + fig.nor[b][k] + fig.nor[c][k] for k in range(3))
        if cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] < 0:
            idx[t + 1], idx[t + 2] = c, b


def blend(j0, j1, t, t0, t1):
    """Weights going from joint j0 to j1 as t runs from t0 to t1."""
    if t <= t0:
        return [(j0, 1.0)]
    if t >= t1:
        return [(j1, 1.0)]
    w = (t - t0) / (t1 - t0)
    w = w * w * (3 - 2 * w)
    return [(j0, 1.0 - w), (j1, w)]


def build_figure(kind):
    """kind: "soldier", "survivor", "zombie" or "runner"."""
    f = Figure()
    lean = 0.86 if kind == "runner" else 1.0
    bulk = 1.08 if kind == "soldier" else 1.0
    segs = 8
    body_y = joint_world("Body")[1]
    chest_y = joint_world("Chest")[1]
    neck_y = joint_world("Neck")[1]

    # Torso from the crotch to the neck: elliptical rings (width, depth) by height.
    y0, y1 = 0.9, neck_y + 0.06
    profile = [(0.9, 0.15, 0.1), (0.98, 0.17, 0.115), (1.1, 0.155, 0.11), (1.22, 0.16, 0.115), (1.34, 0.18, 0.12),
               (1.46, 0.195, 0.125), (1.54, 0.18, 0.11), (1.58, 0.09, 0.075), (neck_y + 0.06, 0.055, 0.055)]
    rings = []
    for y, rx, rz in profile:
        vest = kind == "soldier" and 1.08 < y < 1.56
        s = (1.1 if vest else 1.0) * (lean if y < 1.56 else 1.0)
        rings.append(((y - y0) / (y1 - y0), rx * s * (bulk if y < 1.56 else 1.0), rz * s))

    def torso_w(t):
        y = y0 + t * (y1 - y0)
        if y < body_y + 0.1:
            return blend("Body", "Spine", y, body_y, body_y + 0.1)
        if y < chest_y:
            return blend("Spine", "Chest", y, body_y + 0.14, chest_y)
        return blend("Chest", "Neck", y, neck_y - 0.04, neck_y + 0.03)

    def torso_tag(t, ang):
        y = y0 + t * (y1 - y0)
        if y > neck_y - 0.02:
            return "shirt" if kind == "soldier" else "skin"  # a soldier's collar is buttoned up
        if y < 1.0:
            return "trousers"
        if kind == "soldier" and 1.08 < y < 1.56:
            return "vest"
        return "shirt"

    first = len(f.idx)
    f.tube((0, y0, 0.0), (0, y1, 0.0), rings, segs, torso_tag, torso_w, caps=(True, False))

    # Head: an egg on the neck, the face a little forward.
    hy = joint_world("Head")[1]
    head_rings = [(0.0, 0.05, 0.05), (0.12, 0.085, 0.095), (0.3, 0.105, 0.115), (0.55, 0.11, 0.12),
                  (0.78, 0.1, 0.105), (0.93, 0.065, 0.07), (1.0, 0.02, 0.02)]

    def head_tag(t, ang):
        # ang 0 is +x; the ring's second axis is -z, so the face (+z) is where the sine is negative.
        face = math.sin(ang) < -0.55
        if kind in ("zombie", "runner") and face and 0.45 < t < 0.62 and abs(math.cos(ang)) > 0.15:
            return "eye"
        if kind == "soldier" and not face:
            return "hair"  # cropped hair under the helmet
        if kind == "survivor" and (t > 0.66 or (t > 0.35 and math.sin(ang) > 0.2)):
            return "hair"
        if kind in ("zombie", "runner") and t > 0.8 and hash01(t, ang, 7) < 0.5:
            return "hair"
        return "skin"

    f.tube((0, hy - 0.02, 0.005), (0, hy + 0.25, 0.015), head_rings, segs, head_tag,
           lambda t: blend("Neck", "Head", t, 0.0, 0.12))
    if kind == "soldier":
        # The helmet: a dome over the head with a rim.
        f.tube((0, hy + 0.1, 0.0), (0, hy + 0.29, 0.0),
               [(0.0, 0.14, 0.15), (0.12, 0.135, 0.145), (0.45, 0.13, 0.14), (0.8, 0.09, 0.1), (1.0, 0.02, 0.02)],
               segs, lambda t, a: "helmet", lambda t: [("Head", 1.0)])

    # Arms: upper arm from the shoulder, forearm, a flattened hand.
    for side, sx in (("Left", -1), ("Right", 1)):
        sh = joint_world(side + "Arm")
        el = joint_world(side + "Forearm")
        wr = joint_world(side + "Hand")
        r_up, r_lo = 0.068 * lean * bulk, 0.052 * lean
        sleeve = {"soldier": 0.9, "survivor": 0.6, "zombie": 0.35, "runner": 0.1}[kind]

        def arm_tag(t, ang, sleeve=sleeve):
            # t over shoulder to wrist (0..1 across both segments).
            if t > sleeve:
                return "skin"
            if kind in ("zombie", "runner") and t > sleeve - 0.12 and hash01(t, ang, sx) < 0.5:
                return "skin"  # a torn sleeve
            return "shirt"

        f.tube((sh[0], sh[1] + 0.04, sh[2]), el,
               [(0.0, r_up * 0.9, r_up * 0.9), (0.15, r_up, r_up), (0.6, r_up * 0.9, r_up * 0.85),
                (1.0, r_lo * 1.05, r_lo)], 6,
               lambda t, a: arm_tag(t * 0.5, a), lambda t, s=side: (blend("Chest", s + "Arm", t, 0.0, 0.2)
                                                                    if t < 0.5 else
                                                                    blend(s + "Arm", s + "Forearm", t, 0.85, 1.0)))
        f.tube(el, wr, [(0.0, r_lo * 1.05, r_lo), (0.5, r_lo, r_lo * 0.9), (1.0, r_lo * 0.8, r_lo * 0.75)], 6,
               lambda t, a: arm_tag(0.5 + t * 0.5, a), lambda t, s=side: blend(s + "Forearm", s + "Hand", t, 0.9, 1.0),
               caps=(False, True))
        f.tube(wr, (wr[0], wr[1] - 0.17, wr[2] + 0.01),
               [(0.0, 0.03, 0.022), (0.3, 0.042, 0.024), (0.75, 0.038, 0.02), (1.0, 0.015, 0.01)], 5,
               lambda t, a: "skin", lambda t, s=side: [(s + "Hand", 1.0)])

    # Legs: thigh, shin, and a foot that points forward.
    for side, sx in (("Left", -1), ("Right", 1)):
        hip = joint_world(side + "Leg")
        kn = joint_world(side + "Shin")
        an = joint_world(side + "Foot")
        r_th, r_sh = 0.098 * lean, 0.066 * lean

        def leg_tag(t, ang):
            if kind in ("zombie", "runner") and t > 0.78 and hash01(t, ang, sx, 3) < 0.45:
                return "skin"  # ragged trouser ends
            return "trousers"

        f.tube((hip[0], hip[1] + 0.06, hip[2]), kn,
               [(0.0, r_th, r_th), (0.5, r_th * 0.88, r_th * 0.9), (1.0, r_sh * 1.05, r_sh * 1.05)], 6,
               lambda t, a: leg_tag(t * 0.5, a), lambda t, s=side: (blend("Body", s + "Leg", t, 0.0, 0.15)
                                                                    if t < 0.5 else
                                                                    blend(s + "Leg", s + "Shin", t, 0.85, 1.0)))
        f.tube(kn, (an[0], an[1] + 0.02, an[2]),
               [(0.0, r_sh * 1.05, r_sh * 1.05), (0.35, r_sh * 1.02, r_sh * 1.05), (1.0, r_sh * 0.7, r_sh * 0.7)],
               6, lambda t, a: leg_tag(0.5 + t * 0.5, a),
               lambda t, s=side: blend(s + "Shin", s + "Foot", t, 0.92, 1.0), caps=(False, True))
        f.tube((an[0], 0.08, an[2] - 0.07), (an[0], 0.07, an[2] + 0.17),
               [(0.0, 0.045, 0.04), (0.3, 0.052, 0.05), (0.8, 0.048, 0.035), (1.0, 0.03, 0.022)], 5,
               lambda t, a: "shoe", lambda t, s=side: [(s + "Foot", 1.0)], side=(1.0, 0.0, 0.0))

    if kind == "soldier":
        # The backpack, and the carbine across the chest (held in the clips' arm poses), on the chest joint.
        f.box((-0.15, 1.12, -0.27), (0.15, 1.5, -0.12), "pack", [("Chest", 1.0)])
        gx, gy, gz = GUN
        f.box((gx - 0.03, gy - 0.05, gz - 0.12), (gx + 0.03, gy + 0.04, gz + 0.3), "gun", [("Chest", 1.0)])
        f.box((gx - 0.02, gy - 0.18, gz + 0.02), (gx + 0.02, gy - 0.05, gz + 0.09), "gun", [("Chest", 1.0)])
        f.box((gx - 0.015, gy - 0.015, gz + 0.3), (gx + 0.015, gy + 0.015, gz + 0.5), "gun", [("Chest", 1.0)])
    outward(f, first)
    return f


# Where the carbine's receiver sits (rig space, on the chest joint), and the points the hands hold: the
# grip (right) and under the barrel (left).
GUN = (0.1, 1.44, 0.16)
GRIP = {"Right": (0.1, 1.33, 0.21), "Left": (0.1, 1.4, 0.4)}


# ---- Palettes ---------------------------------------------------------------------------------------------

SKIN = (0.87, 0.68, 0.52)

PALETTES = {
    # mesh name: figure, colours by region
    "Soldier1": ("soldier", {"shirt": (0.3, 0.4, 0.22), "vest": (0.2, 0.26, 0.15), "trousers": (0.24, 0.3, 0.18),
                             "helmet": (0.25, 0.33, 0.2), "pack": (0.28, 0.3, 0.2)}),
    "Soldier2": ("soldier", {"shirt": (0.62, 0.52, 0.35), "vest": (0.42, 0.36, 0.24), "trousers": (0.48, 0.4, 0.27),
                             "helmet": (0.5, 0.42, 0.3), "pack": (0.45, 0.38, 0.26)}),
    "Soldier3": ("soldier", {"shirt": (0.24, 0.28, 0.36), "vest": (0.12, 0.13, 0.16), "trousers": (0.17, 0.19, 0.25),
                             "helmet": (0.12, 0.13, 0.16), "pack": (0.2, 0.22, 0.28)}),
    # The enemy soldier: black with a red helmet.
    "Target": ("soldier", {"shirt": (0.18, 0.18, 0.2), "vest": (0.1, 0.1, 0.11), "trousers": (0.12, 0.12, 0.14),
                           "helmet": (0.6, 0.1, 0.1), "pack": (0.16, 0.16, 0.18)}),
    # The survivor: a civilian in a bright blue jacket and jeans, dark hair, no helmet nor gun.
    "Survivor": ("survivor", {"shirt": (0.15, 0.45, 0.8), "trousers": (0.25, 0.3, 0.45), "hair": (0.2, 0.13, 0.08),
                              "shoe": (0.85, 0.85, 0.82)}),
    # Zombies: pale grey-green skin, dark torn clothes, sunken eyes, blood and dirt.
    "ZombieA": ("zombie", {"skin": (0.56, 0.64, 0.5), "shirt": (0.24, 0.22, 0.2), "trousers": (0.16, 0.16, 0.19)}),
    "ZombieB": ("zombie", {"skin": (0.62, 0.66, 0.56), "shirt": (0.2, 0.24, 0.28), "trousers": (0.22, 0.19, 0.15)}),
    "ZombieC": ("zombie", {"skin": (0.5, 0.58, 0.47), "shirt": (0.32, 0.16, 0.14), "trousers": (0.14, 0.15, 0.14)}),
    "RunnerA": ("runner", {"skin": (0.53, 0.62, 0.47), "shirt": (0.38, 0.1, 0.08), "trousers": (0.18, 0.16, 0.14)}),
    "RunnerB": ("runner", {"skin": (0.5, 0.6, 0.46), "shirt": (0.15, 0.15, 0.16), "trousers": (0.26, 0.22, 0.18)}),
}
DEFAULTS = {"skin": SKIN, "eye": (0.1, 0.06, 0.05), "shoe": (0.12, 0.1, 0.09), "hair": (0.1, 0.09, 0.08),
            "gun": (0.12, 0.12, 0.13)}


def colour(name, figure, tag, p, n):
    kind, pal = PALETTES[name]
    c = pal.get(tag, DEFAULTS.get(tag, (1, 0, 1)))
    if kind in ("zombie", "runner"):
        h = hash01(p[0] * 7, p[1] * 5, p[2] * 9)
        if tag in ("shirt", "trousers"):
            if h < 0.16:
                c = pal["skin"]  # holes
            elif h < 0.26:
                c = (0.32, 0.05, 0.04)  # blood
            else:
                d = 0.8 + 0.35 * hash01(p[1] * 3, p[0] * 11)
                c = (c[0] * d, c[1] * d, c[2] * d)  # dirt
        elif tag == "skin":
            d = 0.88 + 0.2 * h
            c = (c[0] * d, c[1] * d, c[2] * d)
            if p[1] > 1.55 and n[2] > 0.3 and hash01(p[0] * 13, p[1] * 17) < 0.15:
                c = (0.35, 0.06, 0.05)  # blood round the mouth
    else:
        # A little shading noise keeps cloth from looking flat.
        d = 0.94 + 0.1 * hash01(p[0] * 7, p[1] * 5, p[2] * 9)
        c = (c[0] * d, c[1] * d, c[2] * d)
    return tuple(max(0, min(255, int(round(x * 255)))) for x in c) + (255,)


# ---- glTF -----------------------------------------------------------------------------------------------

def r4(x):
    return round(float(x), 4) + 0.0


def write_gltf():
    blob = bytearray()
    views, accessors = [], []

    def view(data, target=None):
        while len(blob) % 4:
            blob.append(0)
        v = {"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)}
        if target:
            v["target"] = target
        views.append(v)
        blob.extend(data)
        return len(views) - 1

    def accessor(data, ctype, count, typ, normalized=False, target=34962, lo=None, hi=None):
        a = {"bufferView": view(data, target), "componentType": ctype, "count": count, "type": typ}
        if normalized:
            a["normalized"] = True
        if lo is not None:
            a["min"], a["max"] = lo, hi
        accessors.append(a)
        return len(accessors) - 1

    # The skeleton's nodes first, then one node per mesh.
    nodes = []
    for name, parent, off in JOINTS:
        nodes.append({"name": name, "translation": [r4(x) for x in off]})
    for i, (name, parent, _) in enumerate(JOINTS):
        kids = [k for k, j in enumerate(JOINTS) if j[1] == name]
        if kids:
            nodes[i]["children"] = kids
    ibm = b""
    for name, _, _ in JOINTS:
        x, y, z = joint_world(name)
        ibm += struct.pack("<16f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, r4(-x), r4(-y), r4(-z), 1)
    skin_ibm = accessor(ibm, 5126, len(JOINTS), "MAT4", target=None)
    skins = [{"name": "Skeleton", "joints": list(range(len(JOINTS))), "skeleton": 0,
              "inverseBindMatrices": skin_ibm}]

    meshes = []
    shared = {}
    for name in PALETTES:
        kind = PALETTES[name][0]
        if kind not in shared:
            f = build_figure(kind)
            pos = [tuple(r4(c) for c in p) for p in f.pos]
            joints, weights = b"", b""
            for w in f.wts:
                w = sorted(((JOINT_INDEX[j], x) for j, x in w if x > 0), key=lambda e: -e[1])[:4]
                total = sum(x for _, x in w)
                q = [int(round(255 * x / total)) for _, x in w]
                q[0] += 255 - sum(q)
                js = [j for j, _ in w] + [0] * (4 - len(w))
                q += [0] * (4 - len(q))
                joints += struct.pack("<4B", *js)
                weights += struct.pack("<4B", *q)
            lo = [min(p[k] for p in pos) for k in range(3)]
            hi = [max(p[k] for p in pos) for k in range(3)]
            attrs = {
                "POSITION": accessor(b"".join(struct.pack("<3f", *p) for p in pos), 5126, len(pos), "VEC3", lo=lo,
                                     hi=hi),
                "NORMAL": accessor(b"".join(struct.pack("<3f", *(r4(c) for c in n)) for n in f.nor), 5126, len(pos),
                                   "VEC3"),
                "JOINTS_0": accessor(joints, 5121, len(pos), "VEC4"),
                "WEIGHTS_0": accessor(weights, 5121, len(pos), "VEC4", normalized=True),
            }
            ind = accessor(b"".join(struct.pack("<H", i) for i in f.idx), 5123, len(f.idx), "SCALAR", target=34963)
            shared[kind] = (f, pos, attrs, ind)
        f, pos, attrs, ind = shared[kind]
        cols = b"".join(struct.pack("<4B", *colour(name, f, f.tag[i], pos[i], f.nor[i])) for i in range(len(pos)))
        a = dict(attrs)
        a["COLOR_0"] = accessor(cols, 5121, len(pos), "VEC4", normalized=True)
        meshes.append({"name": name, "primitives": [{"attributes": a, "indices": ind, "mode": 4}]})
        nodes.append({"name": name, "mesh": len(meshes) - 1, "skin": 0})
    while len(blob) % 4:
        blob.append(0)
    return {
        "asset": {"version": "2.0", "generator": "make_characters.py"},
        "scene": 0,
        "scenes": [{"nodes": [0] + list(range(len(JOINTS), len(nodes)))}],
        "nodes": nodes,
        "skins": skins,
        "meshes": meshes,
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(blob)).decode()}],
    }


# ---- Character objects ------------------------------------------------------------------------------------

def rig(mesh_name, extra_joint_children=None, scale=None, color=(1, 1, 1, 1), through=None):
    """The "Rig" child of a character: the skinned renderer and the joints in their bind pose."""
    def joint(name):
        _, _, off = JOINTS[JOINT_INDEX[name]]
        o = {"name": name, "position": [r4(x) for x in off]}
        kids = [joint(j[0]) for j in JOINTS if j[1] == name]
        kids += (extra_joint_children or {}).get(name, [])
        if kids:
            o["children"] = kids
        return o

    renderer = {"type": "MeshRenderer", "color": [r4(c) for c in color], "castShadows": True,
                "receiveShadows": True}
    if through:
        renderer["showThroughOccluders"] = True
        renderer["occludedColor"] = list(through)
    skin = {"name": "Skin", "components": [{"type": "MeshFilter", "mesh": CHAR_MESH + "#" + mesh_name}, renderer]}
    r = {"name": RIG}
    if scale is not None:
        r["scale"] = [r4(scale)] * 3
    r["children"] = [skin, joint("Body")]
    return r


# ---- Clips ----------------------------------------------------------------------------------------------

def key_track(path, rot=None, pos=None):
    t = {"path": path}
    if pos:
        t["position"] = [{"time": r4(k), "value": [r4(x) for x in v]} for k, v in pos]
    if rot:
        t["rotation"] = [{"time": r4(k), "euler": [r4(x) for x in v]} for k, v in rot]
    return t


def cycle(length, n, fn):
    """Keys at n even steps over a loop (the last equal to the first): fn(phase 0..1) -> value."""
    return [(length * i / n, fn((i % n) / n)) for i in range(n + 1)]


def clip(name, length, wrap, tracks):
    return {"name": name, "wrapMode": wrap, "length": r4(length), "tracks": tracks}


def P(j):
    return joint_path(j)


BODY_REST = joint_world("Body")


def sin(p, k=1.0, off=0.0):
    return math.sin(2 * math.pi * (p * k + off))


def locomotion(length, stride, knee, bob, lean, arm_fn, n=8, uneven=0.0, drag=0.0, twist=0.0):
    """A walk or run cycle: legs swing opposite, knees bend on the way forward, the body bobs twice a
    cycle. uneven > 0 shortens the right leg's swing and tips the body (a limp); drag bends the left foot.
    arm_fn(side, sx, length, n) gives the arms' tracks."""
    tr = []
    tr.append(key_track(P("Body"), pos=cycle(length, n, lambda p: (0, BODY_REST[1] + bob * (0.5 - 0.5 * math.cos(
        4 * math.pi * p)) - bob * 0.5, 0)),
        rot=cycle(length, n, lambda p: (lean, twist * sin(p), uneven * 8 * sin(p)))))
    for side, off, amp in (("Left", 0.0, 1.0), ("Right", 0.5, 1.0 - uneven)):
        tr.append(key_track(P(side + "Leg"), rot=cycle(length, n, lambda p, o=off, a=amp: (
            -stride * a * sin(p, 1, o) - lean * 0.6, 0, 0))))
        tr.append(key_track(P(side + "Shin"), rot=cycle(length, n, lambda p, o=off, a=amp: (
            knee * a * max(0.0, sin(p, 1, o + 0.25)) + 4, 0, 0))))
        tr.append(key_track(P(side + "Foot"), rot=cycle(length, n, lambda p, o=off: (
            (drag if side == "Left" else 0) + 10 * sin(p, 1, o), 0, 0))))
    for side, sx in (("Left", -1), ("Right", 1)):
        tr += arm_fn(side, sx, length, n)
    return tr


def quat_between(a, b):
    """The shortest rotation taking unit vector a onto unit vector b, as (x, y, z, w)."""
    c = cross(a, b)
    d = sum(a[k] * b[k] for k in range(3))
    w = 1.0 + d
    if w < 1e-6:
        return (1.0, 0.0, 0.0, 0.0)
    n = math.sqrt(c[0] ** 2 + c[1] ** 2 + c[2] ** 2 + w * w)
    return (c[0] / n, c[1] / n, c[2] / n, w / n)


def quat_rotate_inverse(q, v):
    """v turned by the inverse of q."""
    x, y, z, w = -q[0], -q[1], -q[2], q[3]
    t = cross((x, y, z), v)
    t = (2 * t[0], 2 * t[1], 2 * t[2])
    c = cross((x, y, z), t)
    return (v[0] + w * t[0] + c[0], v[1] + w * t[1] + c[1], v[2] + w * t[2] + c[2])


def arm_ik(side, target, pole):
    """Upper arm and forearm rotations (chest space) that put the hand's middle on `target` (rig space,
    chest at rest), the elbow bending towards `pole`."""
    s = joint_world(side + "Arm")
    a = abs(JOINTS[JOINT_INDEX[side + "Forearm"]][2][1])
    b = abs(JOINTS[JOINT_INDEX[side + "Hand"]][2][1]) + 0.07
    to = sub(target, s)
    d = min(math.sqrt(sum(x * x for x in to)), a + b - 1e-3)
    dirn = norm(to)
    alpha = math.acos(max(-1.0, min(1.0, (a * a + d * d - b * b) / (2 * a * d))))
    pd = sum(pole[k] * dirn[k] for k in range(3))
    n = norm(tuple(pole[k] - dirn[k] * pd for k in range(3)))
    u = tuple(dirn[k] * math.cos(alpha) + n[k] * math.sin(alpha) for k in range(3))
    elbow = tuple(s[k] + a * u[k] for k in range(3))
    v = norm(sub(tuple(s[k] + dirn[k] * d for k in range(3)), elbow))
    down = (0.0, -1.0, 0.0)
    q1 = quat_between(down, u)
    q2 = quat_between(down, norm(quat_rotate_inverse(q1, v)))
    return q1, q2


def carbine_arms(side, *_):
    """One arm's hand on the carbine (which rides on the chest joint): the right at the grip, the left
    under the barrel. The arms follow the chest, so one pose holds the gun in every clip. The extra
    arguments are locomotion()'s (side, sx, length, n) and not needed."""
    pole = (1.0, -1.0, -0.3) if side == "Right" else (-0.7, -1.0, -0.3)
    q1, q2 = arm_ik(side, GRIP[side], pole)
    return [{"path": P(side + "Arm"), "rotation": [{"time": 0, "quaternion": [r4(x) for x in q1]}]},
            {"path": P(side + "Forearm"), "rotation": [{"time": 0, "quaternion": [r4(x) for x in q2]}]},
            still(P(side + "Hand"), (0, 0, 0))]


def still(path, euler, length=1.0):
    return key_track(path, rot=[(0, euler)])


def soldier_clips():
    c = {}
    breathe = lambda p: (0, BODY_REST[1] - 0.01 + 0.01 * math.cos(2 * math.pi * p), 0)
    base_legs = [still(P("LeftLeg"), (-4, 0, -3)), still(P("RightLeg"), (4, 0, 3)),
                 still(P("LeftShin"), (6, 0, 0)), still(P("RightShin"), (6, 0, 0))]
    idle = [key_track(P("Body"), pos=cycle(2.0, 4, breathe), rot=[(0, (0, 0, 0))]),
            key_track(P("Chest"), rot=cycle(2.0, 4, lambda p: (2 * math.cos(2 * math.pi * p), 0, 0))),
            still(P("Head"), (5, 0, 0))] + base_legs + carbine_arms("Right") + \
        carbine_arms("Left")
    c["idle"] = clip("Idle", 2.0, "Loop", idle)
    c["walk"] = clip("Walk", 1.0, "Loop", locomotion(1.0, 24, 35, 0.03, 4, carbine_arms))
    c["run"] = clip("Run", 0.66, "Loop", locomotion(0.66, 38, 70, 0.06, 12, carbine_arms)
                    + [still(P("Head"), (-8, 0, 0))])
    # Aim: the carbine raised to the eye, feet apart.
    aim = [key_track(P("Body"), pos=[(0, (0, BODY_REST[1] - 0.02, 0))], rot=[(0, (0, 0, 0))]),
           still(P("Chest"), (-4, 0, 0)), still(P("Head"), (8, 0, 0))] + base_legs + \
        carbine_arms("Right") + carbine_arms("Left")
    c["aim"] = clip("Aim", 1.0, "Loop", aim)
    # Fire: one recoil, as long as the gun's time between shots, kicking the chest and arms back.
    kick = lambda p: (-10 * math.exp(-6 * p) * math.sin(math.pi * min(1.0, p * 3)), 0, 0)
    fire = [key_track(P("Body"), pos=[(0, (0, BODY_REST[1] - 0.02, 0))], rot=[(0, (0, 0, 0))]),
            key_track(P("Chest"), rot=[(t * 0.15 / 4, (-4 + kick(t / 4)[0], 0, 0)) for t in range(5)]),
            still(P("Head"), (8, 0, 0))] + base_legs
    fire += carbine_arms("Right") + carbine_arms("Left")
    c["fire"] = clip("Fire", 0.15, "Once", fire)
    # Hit: a flinch back and to the side, then upright.
    hit = [key_track(P("Body"), pos=[(0, (0, BODY_REST[1], 0)), (0.1, (0, BODY_REST[1] - 0.04, -0.04)),
                                     (0.35, (0, BODY_REST[1], 0))],
                     rot=[(0, (0, 0, 0)), (0.1, (-10, 8, 6)), (0.35, (0, 0, 0))]),
           key_track(P("Head"), rot=[(0, (5, 0, 0)), (0.1, (-20, 10, 0)), (0.35, (5, 0, 0))])] + base_legs + \
        carbine_arms("Right") + carbine_arms("Left")
    c["hit"] = clip("Hit", 0.35, "Once", hit)
    # Death: knees give, the body falls back and lies on the ground.
    death = [key_track(P("Body"), pos=[(0, (0, 1.0, 0)), (0.35, (0, 0.72, -0.1)), (0.8, (0, 0.28, -0.55)),
                                       (1.2, (0, 0.16, -0.75))],
                       rot=[(0, (0, 0, 0)), (0.35, (-15, 0, 0)), (0.8, (-60, 0, 5)), (1.2, (-88, 0, 8))]),
             key_track(P("LeftLeg"), rot=[(0, (0, 0, 0)), (0.35, (-50, 0, -5)), (1.2, (-5, 0, -12))]),
             key_track(P("RightLeg"), rot=[(0, (0, 0, 0)), (0.35, (-35, 0, 5)), (1.2, (-20, 0, 10))]),
             key_track(P("LeftShin"), rot=[(0, (0, 0, 0)), (0.35, (70, 0, 0)), (1.2, (15, 0, 0))]),
             key_track(P("RightShin"), rot=[(0, (0, 0, 0)), (0.35, (50, 0, 0)), (1.2, (40, 0, 0))]),
             key_track(P("LeftArm"), rot=[(0, (-40, 0, -20)), (0.5, (-120, 0, -40)), (1.2, (-150, 0, -70))]),
             key_track(P("RightArm"), rot=[(0, (-30, 0, 20)), (0.5, (-100, 0, 40)), (1.2, (-160, 0, 75))]),
             key_track(P("LeftForearm"), rot=[(0, (-50, 0, 0)), (1.2, (-10, 0, 0))]),
             key_track(P("RightForearm"), rot=[(0, (-60, 0, 0)), (1.2, (-20, 0, 0))]),
             key_track(P("Head"), rot=[(0, (0, 0, 0)), (0.9, (20, 0, 0)), (1.2, (-10, 25, 0))])]
    c["death"] = clip("Death", 1.2, "Once", death)
    return c


def survivor_clips():
    c = {}
    arms_down = lambda amp: (lambda side, sx, length, n: [
        key_track(P(side + "Arm"), rot=cycle(length, n, lambda p: (-amp * sin(p, 1, 0.5 if side == "Left" else 0),
                                                                   0, -sx * 7))),
        key_track(P(side + "Forearm"), rot=cycle(length, n, lambda p: (-15 - 10 * max(0.0, sin(p, 1, 0.5 if side == "Left" else 0)), 0, 0)))])
    idle = [key_track(P("Body"), pos=cycle(2.4, 4, lambda p: (0, BODY_REST[1] - 0.005 + 0.008 * math.cos(2 * math.pi * p), 0)),
                      rot=cycle(2.4, 4, lambda p: (0, 0, 1.5 * sin(p)))),
            key_track(P("Head"), rot=cycle(2.4, 4, lambda p: (3, 12 * sin(p), 0))),
            still(P("LeftLeg"), (0, 0, -2)), still(P("RightLeg"), (0, 0, 2))] + arms_down(3)("Left", -1, 2.4, 4) + \
        arms_down(3)("Right", 1, 2.4, 4)
    c["idle"] = clip("Idle", 2.4, "Loop", idle)
    c["walk"] = clip("Walk", 1.1, "Loop", locomotion(1.1, 24, 35, 0.03, 2, arms_down(22)))
    return c


def zombie_clips():
    c = {}
    hunch = 28  # degrees the chest bends forward

    def reach(amp, base=-128, spread=8, droop_left=0.0):
        # Arms held out in front, hands hanging, swaying out of step (the left lower: uneven).
        def arms(side, sx, length, n):
            off = 0.0 if side == "Left" else 0.37
            b = base + (droop_left if side == "Left" else 0)
            return [key_track(P(side + "Arm"), rot=cycle(length, n, lambda p: (b - amp * sin(p, 1, off), 0, -sx * spread))),
                    key_track(P(side + "Forearm"), rot=cycle(length, n, lambda p: (-12 - 6 * sin(p, 1, off + 0.2), 0, 0))),
                    key_track(P(side + "Hand"), rot=[(0, (30, 0, 0))])]
        return arms

    posture = [key_track(P("Spine"), rot=[(0, (12, 0, 0))])]

    def chest(length, n, amp, tilt):
        return key_track(P("Chest"), rot=cycle(length, n, lambda p: (hunch - 4 + amp * sin(p, 2), 0, tilt * sin(p))))

    idle = [key_track(P("Body"), pos=cycle(2.4, 6, lambda p: (0, BODY_REST[1] - 0.05 + 0.01 * sin(p), 0)),
                      rot=cycle(2.4, 6, lambda p: (6, 4 * sin(p, 1, 0.1), 4 * sin(p)))),
            chest(2.4, 6, 3, 4),
            key_track(P("Head"), rot=cycle(2.4, 6, lambda p: (-20 + 6 * sin(p), 10 * sin(p, 1, 0.3), 14 + 6 * sin(p, 1, 0.6)))),
            still(P("LeftLeg"), (-6, 0, -4)), still(P("RightLeg"), (8, 0, 5)),
            still(P("LeftShin"), (14, 0, 0)), still(P("RightShin"), (10, 0, 0))] + posture + \
        reach(6, base=-100, droop_left=18)("Left", -1, 2.4, 6) + reach(6, base=-100, droop_left=18)("Right", 1, 2.4, 6)
    c["idle"] = clip("Idle", 2.4, "Loop", idle)
    # Shamble: a short stiff stride, the right leg swinging less and the left foot dragging (a limp), the
    # body rocking side to side.
    walk = locomotion(1.4, 20, 28, 0.04, 8, n=8, uneven=0.45, drag=15, arm_fn=reach(10, droop_left=12),
                      twist=8)
    walk += [chest(1.4, 8, 4, 7), key_track(P("Head"), rot=cycle(1.4, 8, lambda p: (-24, 8 * sin(p), 16 + 5 * sin(p, 2))))]
    walk += posture
    c["walk"] = clip("Walk", 1.4, "Loop", walk)
    # Run: fast, bent far forward, arms out grabbing.
    run = locomotion(0.56, 42, 80, 0.07, 22, n=8, uneven=0.15, arm_fn=reach(18, base=-140), twist=10)
    run += [chest(0.56, 8, 5, 4), key_track(P("Head"), rot=cycle(0.56, 8, lambda p: (-35, 0, 6 * sin(p))))]
    run += posture
    c["run"] = clip("Run", 0.56, "Loop", run)
    # Attack: a lunge, arms thrown up and clawing down, the body driving forward; loops while in reach.
    attack = [key_track(P("Body"), pos=[(0, (0, 0.96, 0)), (0.3, (0, 0.9, 0.18)), (0.8, (0, 0.96, 0))],
                        rot=[(0, (8, 0, 0)), (0.3, (22, 0, 0)), (0.8, (8, 0, 0))]),
              key_track(P("Chest"), rot=[(0, (hunch - 10, 0, 0)), (0.3, (hunch + 10, 0, 0)), (0.8, (hunch - 10, 0, 0))]),
              key_track(P("Head"), rot=[(0, (-30, 0, 10)), (0.3, (-15, 0, 0)), (0.8, (-30, 0, 10))]),
              key_track(P("LeftLeg"), rot=[(0, (-10, 0, 0)), (0.3, (-35, 0, 0)), (0.8, (-10, 0, 0))]),
              key_track(P("RightLeg"), rot=[(0, (10, 0, 0)), (0.3, (20, 0, 0)), (0.8, (10, 0, 0))]),
              key_track(P("LeftShin"), rot=[(0, (10, 0, 0)), (0.3, (40, 0, 0)), (0.8, (10, 0, 0))]),
              key_track(P("RightShin"), rot=[(0, (10, 0, 0)), (0.3, (5, 0, 0)), (0.8, (10, 0, 0))])] + posture
    for side, sx in (("Left", -1), ("Right", 1)):
        attack.append(key_track(P(side + "Arm"), rot=[(0, (-150, 0, -sx * 10)), (0.3, (-45, 0, -sx * 5)),
                                                       (0.8, (-150, 0, -sx * 10))]))
        attack.append(key_track(P(side + "Forearm"), rot=[(0, (-30, 0, 0)), (0.3, (-5, 0, 0)), (0.8, (-30, 0, 0))]))
    c["attack"] = clip("Attack", 0.8, "Loop", attack)
    # Hit: a flinch, the head and chest knocked back.
    hit = [key_track(P("Body"), pos=[(0, (0, 0.95, 0)), (0.08, (0, 0.95, -0.06)), (0.3, (0, 0.95, 0))],
                     rot=[(0, (6, 0, 0)), (0.08, (-8, -10, -6)), (0.3, (6, 0, 0))]),
           key_track(P("Chest"), rot=[(0, (hunch, 0, 0)), (0.08, (hunch - 25, 0, 0)), (0.3, (hunch, 0, 0))]),
           key_track(P("Head"), rot=[(0, (-20, 0, 10)), (0.08, (-45, 15, 0)), (0.3, (-20, 0, 10))])] + posture + \
        reach(0, base=-95)("Left", -1, 0.3, 1) + reach(0, base=-95)("Right", 1, 0.3, 1)
    c["hit"] = clip("Hit", 0.3, "Once", hit)
    # Dead: knees buckle, the body pitches forward onto the ground, arms flung out.
    dead = [key_track(P("Body"), pos=[(0, (0, 0.95, 0)), (0.4, (0, 0.7, 0.15)), (0.85, (0, 0.3, 0.6)),
                                      (1.2, (0, 0.14, 0.8))],
                      rot=[(0, (8, 0, 0)), (0.4, (25, 0, 0)), (0.85, (65, 0, -6)), (1.2, (86, 0, -10))]),
            key_track(P("Chest"), rot=[(0, (hunch, 0, 0)), (1.2, (4, 0, 0))]),
            key_track(P("Head"), rot=[(0, (-20, 0, 0)), (0.85, (10, 0, 0)), (1.2, (-15, -40, 0))]),
            key_track(P("LeftLeg"), rot=[(0, (0, 0, 0)), (0.4, (-40, 0, 0)), (1.2, (-5, 0, -10))]),
            key_track(P("RightLeg"), rot=[(0, (0, 0, 0)), (0.4, (-20, 0, 0)), (1.2, (5, 0, 12))]),
            key_track(P("LeftShin"), rot=[(0, (10, 0, 0)), (0.4, (80, 0, 0)), (1.2, (20, 0, 0))]),
            key_track(P("RightShin"), rot=[(0, (10, 0, 0)), (0.4, (60, 0, 0)), (1.2, (50, 0, 0))]),
            key_track(P("LeftArm"), rot=[(0, (-70, 0, 8)), (0.6, (-150, 0, -30)), (1.2, (-170, 0, -60))]),
            key_track(P("RightArm"), rot=[(0, (-70, 0, -8)), (0.6, (-130, 0, 40)), (1.2, (-160, 0, 80))]),
            key_track(P("LeftForearm"), rot=[(0, (-12, 0, 0)), (1.2, (-5, 0, 0))]),
            key_track(P("RightForearm"), rot=[(0, (-12, 0, 0)), (1.2, (-30, 0, 0))])] + posture
    c["dead"] = clip("Dead", 1.2, "Once", dead)
    return c


def controllers():
    player = {
        "parameters": [
            {"name": "Run", "type": "Bool", "default": False},
            {"name": "Idle", "type": "Bool", "default": True},
            {"name": "Death", "type": "Trigger"},
            {"name": "Aim", "type": "Bool", "default": False},
            {"name": "Fire", "type": "Trigger"},
            {"name": "Hit", "type": "Trigger"},
        ],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "clip": "anim/player/idle.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Run", "is": True}], "duration": 0.15},
                {"to": "Hit", "conditions": [{"parameter": "Hit"}], "duration": 0.05},
                {"to": "Fire", "conditions": [{"parameter": "Fire"}], "duration": 0.05},
                {"to": "Aim", "conditions": [{"parameter": "Aim", "is": True}], "duration": 0.1}]},
            {"name": "Run", "clip": "anim/player/run.clip.json", "transitions": [
                {"to": "Idle", "conditions": [{"parameter": "Idle", "is": True}], "duration": 0.2},
                {"to": "Hit", "conditions": [{"parameter": "Hit"}], "duration": 0.05}]},
            {"name": "Aim", "clip": "anim/player/aim.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Run", "is": True}], "duration": 0.15},
                {"to": "Hit", "conditions": [{"parameter": "Hit"}], "duration": 0.05},
                {"to": "Fire", "conditions": [{"parameter": "Fire"}], "duration": 0.03},
                {"to": "Idle", "conditions": [{"parameter": "Aim", "is": False}], "duration": 0.3}]},
            {"name": "Fire", "clip": "anim/player/fire.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Run", "is": True}], "duration": 0.1},
                {"to": "Hit", "conditions": [{"parameter": "Hit"}], "duration": 0.05},
                {"to": "Aim", "exitTime": 1.0, "duration": 0.03}]},
            {"name": "Hit", "clip": "anim/player/hit.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Run", "is": True}], "exitTime": 0.6,
                 "duration": 0.15},
                {"to": "Idle", "exitTime": 1.0, "duration": 0.1}]},
            {"name": "Death", "clip": "anim/player/death.clip.json"},
        ],
        "anyStateTransitions": [
            {"to": "Death", "conditions": [{"parameter": "Death"}], "duration": 0.1},
        ],
    }
    zombie = {
        "parameters": [
            {"name": "Walk", "type": "Bool", "default": False},
            {"name": "Run", "type": "Bool", "default": False},
            {"name": "Attack", "type": "Bool", "default": False},
            {"name": "Dead", "type": "Bool", "default": False},
            {"name": "Hit", "type": "Trigger"},
        ],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "clip": "anim/zombie/idle.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Run", "is": True}], "duration": 0.2},
                {"to": "Walk", "conditions": [{"parameter": "Walk", "is": True}], "duration": 0.2},
                {"to": "Hit", "conditions": [{"parameter": "Hit"}], "duration": 0.05}]},
            {"name": "Walk", "clip": "anim/zombie/walk.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Run", "is": True}], "duration": 0.2},
                {"to": "Idle", "conditions": [{"parameter": "Walk", "is": False}], "duration": 0.25},
                {"to": "Hit", "conditions": [{"parameter": "Hit"}], "duration": 0.05}]},
            {"name": "Run", "clip": "anim/zombie/run.clip.json", "transitions": [
                {"to": "Walk", "conditions": [{"parameter": "Run", "is": False}, {"parameter": "Walk", "is": True}],
                 "duration": 0.2},
                {"to": "Idle", "conditions": [{"parameter": "Run", "is": False}, {"parameter": "Walk", "is": False}],
                 "duration": 0.25},
                {"to": "Hit", "conditions": [{"parameter": "Hit"}], "duration": 0.05}]},
            {"name": "Attack", "clip": "anim/zombie/attack.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Attack", "is": False}, {"parameter": "Run", "is": True}],
                 "duration": 0.15},
                {"to": "Walk", "conditions": [{"parameter": "Attack", "is": False}, {"parameter": "Walk", "is": True}],
                 "duration": 0.15},
                {"to": "Idle", "conditions": [{"parameter": "Attack", "is": False}], "duration": 0.25}]},
            # The flinch plays out, then the zombie goes back to what its bools say.
            {"name": "Hit", "clip": "anim/zombie/hit.clip.json", "transitions": [
                {"to": "Run", "conditions": [{"parameter": "Run", "is": True}], "exitTime": 1.0,
                 "duration": 0.1},
                {"to": "Walk", "conditions": [{"parameter": "Walk", "is": True}],
                 "exitTime": 1.0, "duration": 0.1},
                {"to": "Idle", "exitTime": 1.0, "duration": 0.15}]},
            {"name": "Dead", "clip": "anim/zombie/dead.clip.json"},
        ],
        "anyStateTransitions": [
            {"to": "Dead", "conditions": [{"parameter": "Dead", "is": True}], "duration": 0.15},
            {"to": "Attack", "conditions": [{"parameter": "Attack", "is": True}, {"parameter": "Dead", "is": False}],
             "duration": 0.1},
        ],
    }
    return {"anim/player.controller.json": player, "anim/zombie.controller.json": zombie}


def make(out):
    """Writes the mesh file, the clips and the controllers into `out` (make_levels.Out)."""
    out.json(CHAR_MESH, write_gltf())
    for folder, clips in (("player", soldier_clips()), ("zombie", zombie_clips()), ("survivor", survivor_clips())):
        for name, doc in clips.items():
            out.json("anim/%s/%s.clip.json" % (folder, name), doc)
    for path, doc in controllers().items():
        out.json(path, doc)
