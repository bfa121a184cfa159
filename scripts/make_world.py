"""The world's meshes with ambient occlusion baked into their vertex colours (used by make_levels.py).

- Block: the unit box of the level's buildings, walls and crates, its sides in rows that darken
  towards the ground they stand on.
- Shade<k>: one mesh per level of soft dark rings on the ground round everything that stands on it
  (buildings, walls, crates, cars, barriers), their alpha the occlusion: full at the foot of a wall, none
  a little way out. Drawn blended over the ground, a single draw for the whole level.
- ao_by_height(): vertex colours for a prop, darker near its bottom.

Standard library only and deterministic.
"""
import base64
import math
import struct

LEVEL_MESH = "meshes/level.gltf"

# The rows of a Block's sides (unit height, bottom at -0.5) and their occlusion.
BLOCK_ROWS = [(-0.5, 0.5), (-0.46, 0.66), (-0.38, 0.8), (-0.22, 0.93), (0.5, 1.0)]


def _grey(v, a=1.0):
    return (v, v, v, a)


def block():
    """A unit box centred on the origin: positions, normals, colours, indices (outward winding)."""
    pos, nor, col, idx = [], [], [], []

    def quad(corners, n, colours):
        base = len(pos)
        pos.extend(corners)
        nor.extend([n] * 4)
        col.extend(colours)
        a, b, c = corners[0], corners[1], corners[2]
        u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
        v = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
        cr = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        if cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] >= 0:
            idx.extend([base, base + 1, base + 2, base, base + 2, base + 3])
        else:
            idx.extend([base, base + 2, base + 1, base, base + 3, base + 2])

    h = 0.5
    # Sides: (normal, the two bottom corners' (x, z) from left to right seen from outside).
    sides = [((1, 0, 0), (h, -h), (h, h)), ((-1, 0, 0), (-h, h), (-h, -h)),
             ((0, 0, 1), (h, h), (-h, h)), ((0, 0, -1), (-h, -h), (h, -h))]
    for n, (ax, az), (bx, bz) in sides:
        for (y0, c0), (y1, c1) in zip(BLOCK_ROWS, BLOCK_ROWS[1:]):
            quad([(ax, y0, az), (ax, y1, az), (bx, y1, bz), (bx, y0, bz)], n,
                 [_grey(c0), _grey(c1), _grey(c1), _grey(c0)])
    quad([(-h, h, -h), (-h, h, h), (h, h, h), (h, h, -h)], (0, 1, 0), [_grey(1.0)] * 4)
    quad([(-h, -h, h), (-h, -h, -h), (h, -h, -h), (h, -h, h)], (0, -1, 0), [_grey(0.5)] * 4)
    return pos, nor, col, idx


def ao_by_height(mesh, reach=0.6, floor=0.55):
    """A prop's mesh (pos, nor, idx) with vertex colours darker towards its lowest point."""
    pos, nor, idx = mesh
    low = min(p[1] for p in pos)
    col = [_grey(floor + (1.0 - floor) * min(1.0, (p[1] - low) / reach)) for p in pos]
    return pos, nor, col, idx


def shade(footprints, lift=0.01):
    """The ground rings of a level. `footprints`: (cx, cz, hx, hz, yaw degrees, width m, strength 0..1)
    rectangles in the level's own frame, turned by yaw as the engine turns objects (local x goes to
    (cos, -sin))."""
    pos, nor, col, idx = [], [], [], []
    for cx, cz, hx, hz, yaw, width, strength in footprints:
        a = math.radians(yaw)
        rx, rz = math.cos(a), -math.sin(a)  # local x
        fx, fz = math.sin(a), math.cos(a)  # local z

        def at(x, z):
            return (cx + x * rx + z * fx, lift, cz + x * rz + z * fz)

        corners = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
        base = len(pos)
        for sx, sz in corners:
            pos.append(at(sx * hx, sz * hz))
            col.append((0.0, 0.0, 0.0, strength))
        for sx, sz in corners:
            pos.append(at(sx * (hx + width), sz * (hz + width)))
            col.append((0.0, 0.0, 0.0, 0.0))
        for i in range(4):
            j = (i + 1) % 4
            a0, a1, b0, b1 = base + i, base + j, base + 4 + i, base + 4 + j
            # Facing up: counter-clockwise seen from above (cross(b - a, c - a) along +y).
            for tri in ((a0, b0, b1), (a0, b1, a1)):
                p, q, r = (pos[t] for t in tri)
                u = (q[0] - p[0], q[2] - p[2])
                v = (r[0] - p[0], r[2] - p[2])
                up = u[1] * v[0] - u[0] * v[1]  # the y of cross(u, v) with u, v on the ground
                idx.extend(tri if up > 0 else (tri[0], tri[2], tri[1]))
    return pos, None, col, idx  # flat: the reader's own normals face up


def _r(v):
    return float("%.5g" % v)


def gltf(meshes, generator):
    """A glTF document with one embedded buffer; `meshes` is a list of (name, (pos, nor, col, idx)),
    colours as normalized bytes; nor None leaves the normals to the reader."""
    blob = bytearray()
    views, accessors, out_meshes, nodes = [], [], [], []

    def add_view(data, target):
        while len(blob) % 4:
            blob.append(0)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data), "target": target})
        blob.extend(data)
        return len(views) - 1

    for name, (pos, nor, col, idx) in meshes:
        big = len(pos) > 65535
        pv = add_view(b"".join(struct.pack("<3f", *p) for p in pos), 34962)
        nv = add_view(b"".join(struct.pack("<3f", *n) for n in nor), 34962) if nor else None
        cv = add_view(b"".join(struct.pack("<4B", *(int(round(max(0.0, min(1.0, c)) * 255)) for c in cc))
                               for cc in col), 34962)
        iv = add_view(b"".join(struct.pack("<I" if big else "<H", i) for i in idx), 34963)
        lo = [_r(min(p[k] for p in pos)) for k in range(3)]
        hi = [_r(max(p[k] for p in pos)) for k in range(3)]
        a = len(accessors)
        accessors += [
            {"bufferView": pv, "componentType": 5126, "count": len(pos), "type": "VEC3", "min": lo, "max": hi},
            {"bufferView": cv, "componentType": 5121, "normalized": True, "count": len(col), "type": "VEC4"},
            {"bufferView": iv, "componentType": 5125 if big else 5123, "count": len(idx), "type": "SCALAR"},
        ]
        attributes = {"POSITION": a, "COLOR_0": a + 1}
        if nv is not None:
            accessors.append({"bufferView": nv, "componentType": 5126, "count": len(nor), "type": "VEC3"})
            attributes["NORMAL"] = len(accessors) - 1
        out_meshes.append({"name": name, "primitives": [{"attributes": attributes, "indices": a + 2, "mode": 4}]})
        nodes.append({"name": name, "mesh": len(out_meshes) - 1})
    while len(blob) % 4:
        blob.append(0)
    return {
        "asset": {"version": "2.0", "generator": generator},
        "scene": 0,
        "scenes": [{"nodes": list(range(len(nodes)))}],
        "nodes": nodes,
        "meshes": out_meshes,
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(blob)).decode()}],
    }
