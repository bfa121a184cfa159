#!/usr/bin/env python3
"""Writes the ten levels of the game scene and the pieces they are built from.

Output (all under content/):
- scenes/gameplay.json: the level roots under LevelManager, the spawn points, the player object with
  the three selectable soldiers, and the game-screen HUD pieces (health bar, zombie counter, mission
  clock, joystick, look area, fire button, blood overlay, tutorial panels). The HUD's own panels
  written by make_flow_assets.py and every other object are kept as they are.
- prefabs/: soldiers, zombies (walker, runner), mission targets, vehicles, props, bomb, explosion.
- meshes/: glTF 2.0 meshes of the characters' parts, vehicles and props, and the level's blocks and
  ground shading with their ambient occlusion (make_world.py).
- sounds/: the gun shot and the explosion.
- levels.json: a machine-readable summary per level (mission, start pose, objectives) for the bot.

Standard library only and deterministic: the same input gives the same bytes. `--check` writes
everything into a temporary folder and fails when it differs from the committed files.
"""
import io
import json
import math
import os
import random
import struct
import sys
import tempfile
import wave

import make_characters
import make_world

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", "content"))

BANNER = 56  # canvas units kept free at the top and the bottom for a banner (as make_flow_assets.py)
PORTRAIT_W = 700  # the canvas width a screen taller than wide shows (as make_flow_assets.py)

# Start poses of the soldiers, local to the player object (Preferences.Level -> position, yaw). Level 6
# has none: the soldier keeps its scene pose, (0, 0, 0) under the player object.
START_POSES = {
    1: ((208, 0, -287), 0), 2: ((-32, 0, -2), 77), 3: ((-40, 0, -85), -109), 4: ((44, 0, -45), 154),
    5: ((126, 0, -76), 48), 7: ((-303, 0, -325), 0), 8: ((-219, 0, -167), 0), 9: ((-238, 0, 40), 0),
    10: ((49, 0, 40), 0),
}
LEVEL6_YAW = 0

MISSION_NAMES = ["Mission1", "Mission2", "Mission3", "Mission4", "Mission5", "Mission6"]
# Mission kind per level (index into MISSION_NAMES).
LEVEL_MISSIONS = {1: 0, 2: 1, 3: 2, 4: 3, 5: 4, 6: 5, 7: 3, 8: 2, 9: 1, 10: 5}

PLAYER_RADIUS = 0.4
REACH_RADIUS = 0.9  # a zombie whose capsule touches this trigger around the soldier strikes
MOVE_SPEED = 7.0
# The soldiers' turning rate in degrees per second; the HUD's look area meters mouse and finger travel
# for exactly this rate, so both come from here.
TURN_SPEED = 150


def r3(v):
    return [round(float(x), 3) + 0.0 for x in v]


def rnd(x):
    return round(float(x), 3) + 0.0


# ---- Output ------------------------------------------------------------------------------------------

class Out:
    """Collects the files to write: path under content/ -> bytes."""

    def __init__(self):
        self.files = {}

    def json(self, rel, doc):
        self.files[rel] = (json.dumps(doc, indent=2) + "\n").encode()

    def raw(self, rel, data):
        self.files[rel] = data


# ---- Meshes (glTF 2.0, one embedded buffer) ----------------------------------------------------------

def box(lo, hi):
    """Triangles of an axis-aligned box: positions, normals, indices (outward: cross(b-a, c-a))."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    faces = [  # normal, four corners counter-clockwise seen from outside
        ((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
        ((-1, 0, 0), [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)]),
        ((0, 1, 0), [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)]),
        ((0, -1, 0), [(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)]),
        ((0, 0, 1), [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)]),
        ((0, 0, -1), [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)]),
    ]
    pos, nor, idx = [], [], []
    for n, quad in faces:
        base = len(pos)
        pos += quad
        nor += [n] * 4
        # Check the winding against the normal; flip when the corners run the other way.
        a, b, c = quad[0], quad[1], quad[2]
        u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
        v = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
        cr = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        if cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] >= 0:
            idx += [base, base + 1, base + 2, base, base + 2, base + 3]
        else:
            idx += [base, base + 2, base + 1, base, base + 3, base + 2]
    return pos, nor, idx


def joined(*parts):
    pos, nor, idx = [], [], []
    for p, n, i in parts:
        base = len(pos)
        pos += p
        nor += n
        idx += [base + k for k in i]
    return pos, nor, idx


CHAR_MESH = make_characters.CHAR_MESH
PROP_MESH = "meshes/props.gltf"


def make_meshes(out):
    # The characters: skinned meshes, their clips and controllers (make_characters.py).
    make_characters.make(out)
    props = [
        # A car 4.2 m long, body and cabin; origin on the ground at its centre.
        ("Car", joined(box((-0.95, 0.35, -2.1), (0.95, 1.05, 2.1)), box((-0.85, 1.05, -1.1), (0.85, 1.7, 0.9)))),
        # A truck 7 m long: cab in front, cargo box behind.
        ("Truck", joined(box((-1.25, 0.5, 1.6), (1.25, 2.6, 3.5)), box((-1.3, 0.5, -3.5), (1.3, 3.2, 1.5)))),
        ("Bomb", joined(box((-0.3, 0.0, -0.2), (0.3, 0.35, 0.2)), box((-0.08, 0.35, -0.08), (0.08, 0.45, 0.08)))),
        ("Blades", joined(box((-0.15, -3.0, -0.05), (0.15, 3.0, 0.05)), box((-3.0, -0.15, -0.05), (3.0, 0.15, 0.05)))),
        ("Dish", joined(box((-1.4, -0.9, -0.1), (1.4, 0.9, 0.1)), box((-0.1, -0.1, 0.1), (0.1, 0.1, 0.9)))),
        ("Barrier", joined(box((-2.0, 0.0, -0.3), (2.0, 0.9, 0.3)), box((-1.6, 0.9, -0.15), (1.6, 1.1, 0.15)))),
    ]
    # Props that stand on the ground darken towards it (ambient occlusion in their vertex colours).
    on_ground = {"Car", "Truck", "Bomb", "Barrier"}
    out.json(PROP_MESH, make_world.gltf([(n, make_world.ao_by_height(m, floor=0.55 if n in on_ground else 1.0))
                                         for n, m in props], "make_levels.py"))


# ---- Sounds --------------------------------------------------------------------------------------------

def wav(samples, rate=22050):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))
    return buf.getvalue()


def make_sounds(out):
    rng = random.Random(7)
    rate = 22050
    shot = []
    for i in range(int(rate * 0.18)):
        t = i / rate
        env = math.exp(-t * 30)
        shot.append(0.8 * env * (rng.uniform(-1, 1) * 0.7 + 0.3 * math.sin(2 * math.pi * 140 * t)))
    out.raw("sounds/gunshot.wav", wav(shot, rate))
    boom = []
    low = 0.0
    for i in range(int(rate * 1.2)):
        t = i / rate
        low += (rng.uniform(-1, 1) - low) * 0.08
        boom.append(0.9 * math.exp(-t * 3.5) * (low * 2.5 + 0.25 * math.sin(2 * math.pi * 55 * t)))
    out.raw("sounds/explosion.wav", wav(boom, rate))


# ---- Object helpers ------------------------------------------------------------------------------------

def obj(name, components=(), children=(), pos=None, rot=None, scale=None, layer=None, tag=None, active=None,
        oid=None):
    o = {}
    if oid:
        o["id"] = oid
    o["name"] = name
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = r3(pos)
    if rot is not None:
        o["rotation"] = r3(rot)
    if scale is not None:
        o["scale"] = r3(scale)
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def mesh(ref, color, shadows=True, surface=None):
    """A mesh and its renderer; `surface` names the renderer's painted surface (Brick, Wood, ...), whose
    texture the colour tints."""
    r = {"type": "MeshRenderer", "color": color4(color[:3], color[3] if len(color) > 3 else 1.0),
         "castShadows": shadows, "receiveShadows": True}
    if surface:
        r["surface"] = surface
    return [{"type": "MeshFilter", "mesh": ref}, r]


def color4(c, a=1.0):
    return [rnd(c[0]), rnd(c[1]), rnd(c[2]), rnd(a)]


def call(target, component, method, arg=None):
    c = {"target": target, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


BLOCK = make_world.LEVEL_MESH + "#Block"


def solid_box(name, pos, size, color, rot=None, layer="Shootable", extra=(), children=(), surface=None, shape=BLOCK):
    """A static box: the render mesh (which the navigation bake reads; a Block, darker towards the
    ground, unless `shape` says otherwise) and a box collider."""
    return obj(name, mesh(shape, color, surface=surface) + [{"type": "BoxCollider"}] + list(extra), children,
               pos=pos, rot=rot, scale=size, layer=layer)


def point_light(name, pos, color, intensity, rng_m, enabled=True, active=None):
    c = {"type": "Light", "lightType": "Point", "color": color4(color), "intensity": rnd(intensity),
         "range": rnd(rng_m)}
    if not enabled:
        c["enabled"] = False
    return obj(name, [c], pos=pos, active=active)


def particles(burst, rate, life, speed, size, color, looping, angle=25, gravity=0.0, duration=1.0, seed=1,
              play=True, maxp=200, fade=False, pull=0.0):
    c = {"type": "ParticleSystem", "duration": rnd(duration), "looping": looping, "playOnAwake": play,
         "startLifetime": rnd(life), "startSpeed": rnd(speed), "startSize": rnd(size),
         "startColor": color4(color[:3], color[3] if len(color) > 3 else 1.0),
         "gravityModifier": rnd(gravity), "maxParticles": maxp, "emissionRate": rnd(rate),
         "burstCount": burst, "shapeAngle": rnd(angle), "randomSeed": seed}
    if fade:
        c["fadeOut"] = True
    if pull:
        c["depthPull"] = rnd(pull)
    return c


# ---- Characters ----------------------------------------------------------------------------------------

def character_parts(mesh_name, **kw):
    """The skinned figure every clip fits: a "Rig" child with the "Skin" renderer and the joints."""
    return [make_characters.rig(mesh_name, **kw)]


SOLDIERS = [
    # name, uniform, trousers, helmet, health, move speed
    ("Soldier1", (0.30, 0.40, 0.22), (0.22, 0.28, 0.17), (0.25, 0.33, 0.2), 100, MOVE_SPEED),
    ("Soldier2", (0.62, 0.52, 0.35), (0.45, 0.38, 0.26), (0.5, 0.42, 0.3), 130, MOVE_SPEED),
    ("Soldier3", (0.24, 0.28, 0.36), (0.16, 0.18, 0.24), (0.12, 0.13, 0.16), 160, MOVE_SPEED),
]
# The soldier's carbine: its stock against the chest at shoulder height, its muzzle MUZZLE_AHEAD in front
# of the body's centre line. The muzzle object (where the shots, the flash and the tracer start) sits at
# the gun's tip: a zombie that strikes from the edge of its reach (0.9 m) is in front of it, where a
# muzzle farther out would start the shot inside the zombie.
GUN_LENGTH = 0.5
GUN_BACK = 0.1  # the stock's end ahead of the body's centre; the torso's front face is at 0.14
MUZZLE_AHEAD = GUN_BACK + GUN_LENGTH
MUZZLE_HEIGHT = 1.5
FLASH_PULL = 1.2  # metres: past the soldier's head, which stands about 0.7 m nearer the camera than the muzzle


def sensor_tag(soldier):
    return soldier + "Sensor"


def kill_sensor(soldier):
    """A trigger the size of the soldier's body whose tag names this soldier. A kill zone filters on
    these tags and tells each soldier's death to that soldier alone: the soldiers not chosen are switched
    off, so only the one in play has a sensor in the world, and no death call reaches the other two."""
    return obj("KillSensor", [{"type": "CapsuleCollider", "isTrigger": True, "center": [0, 1, 0],
                               "radius": PLAYER_RADIUS, "height": 2.0}], tag=sensor_tag(soldier), layer="Player")


def kill_zone_events():
    return [{"type": "TriggerEvent", "tagFilter": sensor_tag(sol[0]), "once": True,
             "onEnter": [call("#player/" + sol[0], "PlayerController", "playerDeath")]} for sol in SOLDIERS]


def show_through_occluders(objs):
    """The soldier stays readable behind zombies: his hidden parts are drawn over them in a flat colour."""
    for o in objs:
        for c in o.get("components", []):
            if c["type"] == "MeshRenderer":
                c["showThroughOccluders"] = True
                c["occludedColor"] = [0.35, 0.85, 1.0, 0.8]
        show_through_occluders(o.get("children", []))


def soldier_prefab(name, uniform, trousers, helmet, health, speed):
    # The muzzle hangs off the root, not the body: the run clip leans the body, and the shots must stay
    # level with the ground whatever the pose.
    muzzle = obj("Muzzle", [
        {"type": "CompleteProject.PlayerShooting", "timeBetweenBullets": 0.15, "range": 100,
         "effectsDisplayTime": 0.2, "faceLight": "#root/Muzzle/FaceLight"},
        # The flash is drawn FLASH_PULL nearer the camera than it is, so the soldier's own head, between
        # the camera and the muzzle, does not hide it.
        particles(12, 0, 0.1, 6, 0.24, (1.0, 0.72, 0.25, 1.0), False, angle=35, duration=0.05, play=False,
                  maxp=24, fade=True, pull=FLASH_PULL),
        {"type": "LineRenderer", "positions": [[0, 0, 0], [0, 0, 1]], "width": 0.04,
         "color": color4((1.0, 0.9, 0.5), 0.9), "useWorldSpace": True, "enabled": False},
        {"type": "AudioSource", "clip": "sounds/gunshot.wav", "playOnAwake": False, "volume": 0.6},
        {"type": "Light", "lightType": "Point", "color": color4((1.0, 0.8, 0.4)), "intensity": 3, "range": 6,
         "enabled": False},
        # What makes the shot readable beyond the gun's own brief effects: a tracer at least a few pixels
        # wide that fades, a flash at the muzzle, a blood burst where a shot strikes.
        {"type": "ShotEffects", "tracer": "#root/Muzzle/Tracer", "tracerFadeTime": 0.12,
         "flash": "#root/Muzzle/Flash", "hitBurst": "#root/Muzzle/HitBurst", "hitSpark": "#root/Muzzle/HitSpark"},
    ], [obj("FaceLight", [{"type": "Light", "lightType": "Point", "color": color4((1.0, 0.8, 0.5)),
                           "intensity": 1.5, "range": 3, "enabled": False}],
                      pos=(0, 0.35, 0.35 - MUZZLE_AHEAD)),  # in front of the face
        # Never thinner than 0.65 % of the view's height: 4 pixels at 600, 4.7 at 720, 14 at 2160.
        obj("Tracer", [{"type": "LineRenderer", "positions": [[0, 0, 0], [0, 0, 1]], "width": 0.05,
                        "minScreenWidth": 0.0065, "color": color4((1.0, 0.93, 0.6), 0.95), "useWorldSpace": True,
                        "enabled": False}]),
        obj("Flash", [particles(2, 0, 0.07, 0.6, 0.5, (1.0, 0.92, 0.6, 1.0), False, angle=5, duration=0.05,
                                play=False, maxp=8, pull=FLASH_PULL)]),
        # Drawn a little nearer the camera too, so that the zombie's own arms do not swallow them. The
        # spark's bright flick reads where the blood would not (a red shirt).
        obj("HitBurst", [particles(18, 0, 0.35, 3.5, 0.2, (0.78, 0.04, 0.03, 1.0), False, angle=55, gravity=1.0,
                                   duration=0.05, play=False, maxp=96, fade=True, pull=0.4)]),
        obj("HitSpark", [particles(3, 0, 0.08, 1.5, 0.3, (1.0, 0.95, 0.75, 1.0), False, angle=60, duration=0.05,
                                   play=False, maxp=12, fade=True, pull=0.4)]),
    ], pos=(0, MUZZLE_HEIGHT, MUZZLE_AHEAD))
    cam = obj("Camera", [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 300,
                          "backgroundColor": color4((0.42, 0.5, 0.58)), "clearFlags": "Sky",
                          "isMain": True},
                         # Pulled in front of level geometry between it and the soldier, towards a
                         # point over his right shoulder (so that close to him it looks past him).
                         {"type": "CameraOcclusion", "focusOffset": [0.6, 1.9, 0], "radius": 0.3,
                          "pullInSpeed": 20, "easeOutSpeed": 2,
                          "occluderLayers": ["Default", "Shootable", "Floor"]}],
              pos=(0, 3.4, -6.0), rot=(14, 0, 0), tag="MainCamera")
    # The radar: a small canvas of its own that travels with the soldier and centres on it.
    radar = obj("Radar", [{"type": "Canvas", "sortingOrder": -1, "referenceResolution": [1280, 720],
                           "portraitWidth": PORTRAIT_W},
                          rt((0, 0), (1, 1), (0, 0), (0, 0))], [
        # Below the pause button; high enough to stay clear of the fire button on a 21:9 screen.
        obj("Frame", [rt((1, 1), None, (212, 212), (-122, -BANNER - 210)),
                      {"type": "Image", "sprite": "ui/panel.png", "imageType": "Sliced",
                       "border": [16, 16, 16, 16], "color": [1, 1, 1, 0.85], "raycastTarget": False}], [
            obj("Map", [rt((0.5, 0.5), None, (196, 196), (0, 0)),
                        {"type": "MiniMap", "worldSize": 90, "centre": "#root", "rotateWithCentre": True,
                         "clampToEdge": False}], layer="UI"),
            obj("Self", [rt((0.5, 0.5), None, (10, 10), (0, 0)),
                         {"type": "Image", "color": [0.4, 1.0, 0.5, 1.0], "raycastTarget": False}], layer="UI"),
        ], layer="UI"),
    ], layer="UI")
    parts = character_parts(name)
    show_through_occluders(parts)
    root = obj(name, [
        {"type": "Rigidbody", "mass": 80, "drag": 0, "angularDrag": 0.05, "useGravity": True,
         "isKinematic": False, "constraints": "FreezeRotation"},
        {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": PLAYER_RADIUS, "height": 2.0},
        # The zombies' reach: a trigger around the soldier reports their touch. On the soldier rather than
        # on each zombie, so that the crowd's kinematic bodies never pair with one another.
        {"type": "CapsuleCollider", "isTrigger": True, "center": [0, 1, 0], "radius": REACH_RADIUS, "height": 2.2},
        {"type": "Animator", "controller": "anim/player.controller.json"},
        {"type": "PlayerController", "isControllable": True, "turnSpeed": TURN_SPEED, "moveSpeed": speed,
         "playerHealthPoints": health},
    ], parts + [muzzle, cam, radar, kill_sensor(name)], tag="Player", layer="Player", oid="root")
    return root


def rt(amin, amax, size, pos, portrait=None):
    """A rect; `portrait` = (pos, size) where the screen stands upright."""
    amax = amax or amin
    r = {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax), "sizeDelta": list(size),
         "anchoredPosition": list(pos)}
    if portrait:
        r.update({"portrait": True, "portraitPosition": list(portrait[0]), "portraitSize": list(portrait[1])})
    return r


ZOMBIE_KINDS = {
    # name: (skin, shirt, trousers, running)
    # name: (meshes of its colourings, running)
    "zombie_walker": (("ZombieA", "ZombieB", "ZombieC"), False),
    "zombie_runner": (("RunnerA", "RunnerB"), True),
}


def zombie_variant(kind, level, index):
    """Overrides that make a level's zombies differ: colouring, size, now and then a missing arm. Drawn
    from their own hash of the level and the zombie's number, so the level's layout is untouched."""
    meshes = ZOMBIE_KINDS[kind][0]
    h = make_characters.hash01(level, index, 0.5)
    scale = 0.9 + 0.18 * make_characters.hash01(index, level, 1.5)
    if kind == "zombie_runner":
        scale *= 0.97
    rig = {"name": make_characters.RIG, "scale": r3([scale] * 3),
           "children": [{"name": "Skin", "components": [
               {"type": "MeshFilter", "mesh": CHAR_MESH + "#" + meshes[int(h * len(meshes))]}]}]}
    if kind == "zombie_walker" and make_characters.hash01(level, index, 2.5) < 0.2:
        # One arm gone at the shoulder: the joint shrunk to nothing takes its skin with it.
        side = "LeftArm" if make_characters.hash01(level, index, 3.5) < 0.5 else "RightArm"
        rig["children"].append({"name": "Body", "children": [{"name": "Spine", "children": [
            {"name": "Chest", "children": [{"name": side, "scale": [0.01, 0.01, 0.01]}]}]}]})
    return rig


def zombie_prefab(kind):
    meshes, running = ZOMBIE_KINDS[kind]
    parts = character_parts(meshes[0])
    return obj("Zombie", [
        {"type": "Rigidbody", "mass": 60, "useGravity": False, "isKinematic": True},
        {"type": "CapsuleCollider", "center": [0, 0.95, 0], "radius": 0.35, "height": 1.9},
        {"type": "NavMeshAgent", "speed": 2, "angularSpeed": 360, "acceleration": 12, "radius": 0.4,
         "height": 1.9, "stoppingDistance": 0.3, "updateRotation": True},
        {"type": "Animator", "controller": "anim/zombie.controller.json"},
        {"type": "MiniMapMarker", "color": [0.95, 0.2, 0.15, 1], "size": 8},
        {"type": "ZombHealth", "zombSpeed": 2, "zombRunSpeedInc": 1.8, "ZombHealthPoint": 50, "HealthPoint": 25,
         "isRunning": running, "attactInterval": 2, "damageToPlayer": 5},
        # After the fall of the death clip (1.2 s), the body fades out over a second.
        {"type": "DeathFade", "delay": 1.2, "fadeTime": 1.0},
    ], parts, layer="Shootable")


def target_prefab():
    """An enemy soldier standing guard: the "Soldier" target of the sniper and hunt missions."""
    parts = character_parts("Target")
    return obj("Target", [
        {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.45, "height": 2.0},
        {"type": "Animator", "controller": "anim/player.controller.json"},
        {"type": "MiniMapMarker", "color": [1.0, 0.85, 0.1, 1], "size": 11},
        {"type": "ShootableTarget", "health": 3, "hideOnDeath": False},
    ], parts, tag="Soldier", layer="Shootable")


def wheels(spin, length=4.2, width=1.9, radius=0.38, y=0.38):
    out = []
    for i, (x, z) in enumerate([(-1, 1), (1, 1), (-1, -1), (1, -1)]):
        comps = mesh("Cylinder", (0.08, 0.08, 0.08))
        if spin:
            comps.append({"type": "WheelMover", "turnSpeed": 9, "X": False, "Y": True, "Z": False,
                          "direction": 1 if x > 0 else -1})
        out.append(obj("Wheel%d" % (i + 1), comps, pos=(x * width / 2, y, z * (length / 2 - 0.8)), rot=(0, 0, 90),
                       scale=(radius * 2, 0.15, radius * 2)))
    return out


def car_prefab():
    return obj("Car", mesh(PROP_MESH + "#Car", (0.5, 0.5, 0.55), surface="CarPaint") + [
        {"type": "BoxCollider", "center": [0, 0.85, 0], "size": [1.9, 1.7, 4.2]}],
        wheels(False), layer="Shootable")


def truck_prefab():
    """The level-end truck: opened (effect on, body gone, box a trigger) when the last zombie falls."""
    effect = obj("Effect", [particles(30, 40, 1.6, 3.5, 0.5, (0.35, 1.0, 0.45, 0.9), True, angle=30,
                                      gravity=-0.1, duration=2.0, seed=3, maxp=160)],
                 [point_light("Glow", (0, 2, 0), (0.4, 1.0, 0.5), 4, 14)], pos=(0, 0.2, 0), rot=(-90, 0, 0),
                 active=False)
    return obj("LevelEnd", mesh(PROP_MESH + "#Truck", (0.32, 0.42, 0.3), surface="Metal") + [
        {"type": "BoxCollider", "center": [0, 1.6, 0], "size": [3.8, 3.2, 8.2]},
        {"type": "LevelComplete", "explosionParticles": "#root/Effect"},
    ], [effect] + wheels(False, length=7.0, width=2.5, radius=0.5, y=0.5), layer="Shootable", oid="root")


def time_bomb_prefab():
    return obj("TimeBomb", mesh(PROP_MESH + "#Bomb", (0.2, 0.22, 0.2)), [
        obj("Blink", [{"type": "Light", "lightType": "Point", "color": color4((1, 0.1, 0.05)), "intensity": 3,
                       "range": 4}, {"type": "ObjectRotator", "RotationSpeedY": 360}] +
            mesh("Sphere", (1.0, 0.1, 0.05), shadows=False), pos=(0, 0.5, 0), scale=(0.1, 0.1, 0.1)),
    ])


def explosion_prefab():
    return obj("Explosion", [
        particles(120, 0, 1.4, 9, 1.2, (1.0, 0.55, 0.15, 1.0), False, angle=80, gravity=0.3, duration=0.3,
                  seed=5, maxp=160),
        {"type": "AudioSource", "clip": "sounds/explosion.wav", "playOnAwake": True, "volume": 1},
    ], [point_light("Flash", (0, 2, 0), (1.0, 0.6, 0.2), 8, 30),
        obj("Smoke", [particles(40, 10, 3.5, 2, 2.2, (0.25, 0.25, 0.25, 0.8), False, angle=40, gravity=-0.05,
                                duration=2.5, seed=6, maxp=80)], rot=(-90, 0, 0))], rot=(-90, 0, 0))


def follower_prefab():
    """The survivor of the tutorial. A follower follows one target, and the soldier in play is any of the
    three: so the survivor carries one PlayerFollower per soldier, in the order of SOLDIERS, and the scene
    binds each to its soldier. The soldiers not chosen stay switched off at the spawn point, far out of
    follow range, so only the follower of the soldier in play ever walks."""
    parts = character_parts("Survivor")
    followers = [{"type": "PlayerFollower", "maxForwardSpeed": 0.45, "gravity": 20,
                  "Idle": "anim/survivor/idle.clip.json", "Walk": "anim/survivor/walk.clip.json", "followRange": 20}
                 for _ in SOLDIERS]
    return obj("Survivor", [
        {"type": "CharacterController", "center": [0, 1, 0], "radius": 0.35, "height": 2.0, "stepOffset": 0.3},
        {"type": "Animation", "clip": "anim/survivor/idle.clip.json",
         "clips": ["anim/survivor/idle.clip.json", "anim/survivor/walk.clip.json"], "wrapMode": "Loop"},
    ] + followers + [
        {"type": "MiniMapMarker", "color": [0.3, 0.8, 1.0, 1], "size": 9},
    ], parts, layer="Default")


SURVIVOR_AT = (-8, 20)  # the tutorial's survivor, in the play frame of level 1


def make_prefabs(out):
    for s in SOLDIERS:
        out.json("prefabs/%s.json" % s[0].lower(), soldier_prefab(*s))
    for kind in ZOMBIE_KINDS:
        out.json("prefabs/%s.json" % kind, zombie_prefab(kind))
    out.json("prefabs/soldier_target.json", target_prefab())
    out.json("prefabs/car.json", car_prefab())
    out.json("prefabs/level_end_truck.json", truck_prefab())
    out.json("prefabs/time_bomb.json", time_bomb_prefab())
    out.json("prefabs/explosion.json", explosion_prefab())
    out.json("prefabs/survivor.json", follower_prefab())


# ---- Level layout --------------------------------------------------------------------------------------

def level_roots():
    """World position of each level root (kept as the scene has them: two rows of five, 200 m apart)."""
    return {k: ((k - 1) % 5 * 200.0 - 400.0, 0.0, -100.0 if k <= 5 else 100.0) for k in range(1, 11)}


def start_yaw(k):
    return START_POSES[k][1] if k in START_POSES else LEVEL6_YAW


class Frame:
    """The play frame of a level: x to the right of the start facing, z ahead; origin at the start."""

    def __init__(self, yaw):
        self.yaw = yaw
        a = math.radians(yaw)
        self.fwd = (math.sin(a), math.cos(a))
        self.right = (math.cos(a), -math.sin(a))

    def local(self, x, z, y=0.0):
        return (x * self.right[0] + z * self.fwd[0], y, x * self.right[1] + z * self.fwd[1])

    def rot(self, yaw=0.0):
        return qrot(self.yaw + yaw)


def qrot(yaw):
    """A turn about the up axis rounded to a multiple of 45 degrees: such turns read back from the
    engine's rotation exactly, so a saved scene reloads unchanged."""
    return (0, (int(round(yaw / 45.0)) * 45) % 360, 0)


# Difficulty rises with the level: more zombies, more runners, tougher and faster, quicker to arrive.
# The training (level 1) is gentler still: its zombies come only after the shot has been taught (the
# tutorial holds the spawner until then), one each 7 s, slow, and a blow takes 3 % of the first soldier's
# health, so a player still reading the last panels has time to walk away or shoot.
def tuning(k):
    counts = [6, 15, 25, 35, 45, 55, 70, 85, 100, 120]
    return {
        "count": counts[k - 1],
        "runners": [0, 0, 0.1, 0.15, 0.2, 0.25, 0.3, 0.32, 0.35, 0.4][k - 1],
        "speed": 1.3 if k == 1 else rnd(1.4 + 0.12 * k),
        "runInc": 1.7,
        "hp": 40 + 8 * (k - 1),
        "hit": 25,
        "interval": 2 if k <= 4 else 1,
        "damage": 3.0 if k == 1 else rnd(4 + 1.1 * k),
        "spawn": 7.0 if k == 1 else rnd(max(0.8, 3.2 - 0.28 * (k - 1)) * SPAWN_SLOWER.get(k, 1)),
    }


# Levels where a first-time player (the novice bot) was overrun at the general rate have their zombies
# arrive slower. Level 8 is a sniper level (the soldier cannot walk away) with the zombies of a late
# level: at one every 1.24 s the far targets did not fall in time (12 of 20 won at 1.4 times). Level 10's
# hunt at one every 0.8 s was won 15 of 20 times.
SPAWN_SLOWER = {8: 1.5, 10: 1.25}


def size_of(k):
    """The play rectangle ahead of the start: half width, from, to (metres)."""
    if k == 1:
        return (30, -12, 80)
    return (45, -15, 85) if k <= 5 else (55, -20, 100)


def seg_dist(p, a, b):
    ax, az = a
    bx, bz = b
    px, pz = p
    dx, dz = bx - ax, bz - az
    L = dx * dx + dz * dz
    t = 0 if L == 0 else max(0, min(1, ((px - ax) * dx + (pz - az) * dz) / L))
    cx, cz = ax + t * dx, az + t * dz
    return math.hypot(px - cx, pz - cz)


class Layout:
    """Keeps what stands where in the play frame so that nothing is placed on top of anything else."""

    def __init__(self, k, f):
        self.k = k
        hx, z0, z1 = size_of(k)
        # The play rectangle turned with the start's facing, as an axis-aligned box of the level.
        corners = [f.local(x, z) for x, z in [(-hx, z0), (hx, z0), (hx, z1), (-hx, z1)]]
        self.x0 = math.floor(min(c[0] for c in corners))
        self.x1 = math.ceil(max(c[0] for c in corners))
        self.z0 = math.floor(min(c[2] for c in corners))
        self.z1 = math.ceil(max(c[2] for c in corners))
        self.rects = []    # (cx, cz, hx, hz) of buildings and other blockers
        self.keep = []     # (x, z, radius) to keep clear
        self.corridors = []  # ((x, z), (x, z), width) sight lines to keep clear

    def inside(self, x, z, margin):
        return self.x0 + margin <= x <= self.x1 - margin and self.z0 + margin <= z <= self.z1 - margin

    def free_rect(self, cx, cz, hx, hz, gap):
        if not self.inside(cx, cz, 0) or not (self.inside(cx - hx, cz - hz, 4) and self.inside(cx + hx, cz + hz, 4)):
            return False
        for (ox, oz, ohx, ohz) in self.rects:
            if abs(cx - ox) < hx + ohx + gap and abs(cz - oz) < hz + ohz + gap:
                return False
        for (x, z, rad) in self.keep:
            if abs(x - cx) < hx + rad and abs(z - cz) < hz + rad:
                return False
        half_diag = math.hypot(hx, hz)
        for a, b, w in self.corridors:
            if seg_dist((cx, cz), a, b) < half_diag + w:
                return False
        return True

    def free_point(self, x, z, clearance):
        if not self.inside(x, z, 3):
            return False
        for (ox, oz, ohx, ohz) in self.rects:
            if abs(x - ox) < ohx + clearance and abs(z - oz) < ohz + clearance:
                return False
        return True


# Tints of the painted surfaces (the textures carry the materials' own colours).
COLOURS = {
    "ground": [(0.92, 0.94, 0.92), (1.0, 0.97, 0.92), (0.9, 0.92, 0.95), (0.97, 0.95, 0.9), (1.0, 0.96, 0.9)],
    "wall": (0.72, 0.74, 0.72),
    "buildings": [(1.0, 0.95, 0.9), (0.85, 0.86, 0.9), (0.95, 0.82, 0.72), (0.8, 0.84, 0.78), (0.98, 0.92, 0.8)],
}
# The ground of a level: streets of asphalt, or dirt and sand lots.
GROUNDS = {1: "Asphalt", 2: "Dirt", 0: "Sand"}


SHADES = {}  # level -> its ground shading mesh, written with the Block into make_world.LEVEL_MESH


def build_level(k, root_world):
    """Returns (level root object, summary) for level k."""
    mission = LEVEL_MISSIONS[k]
    yaw = start_yaw(k)
    f = Frame(yaw)
    rng = random.Random(1000 + k)
    lay = Layout(k, f)
    L = Frame(0)  # the level's own axes: scenery stands square to them

    def pl(x, z):
        """A point of the play frame in the level's own (x, z)."""
        p = f.local(x, z)
        return (p[0], p[2])

    tune = tuning(k)
    ref = "#levels/Level%d" % k
    children = []
    summary = {"level": k, "mission": MISSION_NAMES[mission], "missionIndex": mission}

    def world(p):
        return r3((root_world[0] + p[0], root_world[1] + p[1], root_world[2] + p[2]))

    # Objectives first, so that the scenery keeps clear of them.
    lay.keep.append((0, 0, 10))
    objectives = {}
    if mission == 0:
        # Steps taught by a control are bound to that control's first use; the shot to a hit on a practice
        # dummy; the others to a marker to walk to.
        gates = [("CharacterMove", "axis", "Vertical"), ("CharacterRotate", "axis", "Mouse X"),
                 ("PickUpCar", 6, 16), ("GunAimSet", -4, 30), ("ShootFire", "targets", None),
                 ("PlayerHealth", -16, 40), ("MissionHelp", -18, 56), ("MissionKey", -2, 66), ("Radar", 14, 60)]
        gates = [(m, x, z) if isinstance(x, str) else (m,) + pl(x, z) for m, x, z in gates]
        objectives["gates"] = gates
        for _, x, z in gates:
            if not isinstance(x, str):
                lay.keep.append((x, z, 6))
        lay.keep.append(pl(-4, 44) + (6,))
        lay.corridors.append((pl(-4, 30), pl(-4, 44), 3))
        lay.keep.append(pl(10.5, 16) + (3,))
        lay.keep.append(pl(*SURVIVOR_AT) + (6,))  # room to walk out to the soldier
    elif mission == 1:
        car = pl(*{2: (22, 62), 9: (-36, 88)}[k])
        objectives["car"] = car
        lay.keep.append((car[0], car[1], 9))
        lay.rects.append((car[0], car[1], 2.6, 2.6))
        lay.corridors.append(((0, 0), car, 3))
    elif mission == 2:
        targets = [pl(*t) for t in {3: [(-30, 38), (-13, 50), (0, 58), (16, 46), (32, 34)],
                                 8: [(-40, 52), (-20, 66), (-4, 40), (10, 72), (28, 58), (44, 44)]}[k]]
        objectives["targets"] = targets
        for t in targets:
            lay.keep.append((t[0], t[1], 4))
            lay.rects.append((t[0], t[1], 1, 1))
            lay.corridors.append(((0, 0), t, 3))
    elif mission == 3:
        ex = pl(*{4: (30, 76), 7: (42, 90)}[k])
        objectives["extraction"] = ex
        lay.keep.append((ex[0], ex[1], 8))
        # Two barricades across the way, open at opposite ends, make the walk to the extraction a
        # zigzag through the zombies. They run square to the level's axis nearest the start's facing.
        along = 2 if abs(f.fwd[1]) >= abs(f.fwd[0]) else 0
        sign = 1 if (f.fwd[1] if along == 2 else f.fwd[0]) > 0 else -1
        lo, hi = (lay.x0, lay.x1) if along == 2 else (lay.z0, lay.z1)
        barricades = []
        for i, (dist, a, b) in enumerate([(28, lo, hi - 12), (56, lo + 12, hi)]):
            mid, half = (a + b) / 2, (b - a) / 2
            gap = (hi - 6) if i == 0 else (lo + 6)
            if along == 2:
                centre, size, gap_at = (mid, sign * dist), (2 * half, 1), (gap, sign * dist)
            else:
                centre, size, gap_at = (sign * dist, mid), (1, 2 * half), (sign * dist, gap)
            lay.rects.append((centre[0], centre[1], size[0] / 2, size[1] / 2))
            lay.keep.append((gap_at[0], gap_at[1], 6))
            barricades.append((centre, size))
        objectives["barricades"] = barricades
    elif mission == 4:
        spot = pl(8, 30)
        objectives["bomb"] = spot
        lay.keep.append((spot[0], spot[1], 12))
        lay.rects.append((spot[0], spot[1], 7, 7))
    elif mission == 5:
        targets = [pl(*t) for t in {
            6: [(-36, 60), (34, 78), (2, 92), (40, 18), (-40, 14), (12, 48), (-22, 86)],
            10: [(-45, 70), (40, 90), (0, 95), (46, 24), (-46, 20), (16, 52), (-24, 90), (28, 4), (-10, 36)]}[k]]
        objectives["targets"] = targets
        for t in targets:
            lay.keep.append((t[0], t[1], 4))
            lay.rects.append((t[0], t[1], 1, 1))
    hx0, pz0, pz1 = size_of(k)
    finish = pl(*{1: (20, 76)}.get(k, (-hx0 + 12, pz1 - 14)))
    objectives["finish"] = finish
    lay.keep.append((finish[0], finish[1], 7))
    lay.rects.append((finish[0], finish[1], 4.5, 4.5))

    # Ground and the wall around it.
    x0, x1, z0, z1 = lay.x0, lay.x1, lay.z0, lay.z1
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    ground = COLOURS["ground"][k % 5]
    children.append(solid_box("Ground", (cx, -0.5, cz), (x1 - x0 + 2, 1, z1 - z0 + 2), ground, layer="Floor",
                              surface=GROUNDS[k % 3], shape="Cube"))
    # What stands on the ground, for its shading: (x, z, half sizes, yaw, ring width, strength).
    feet = []
    wall_h = 4
    for name, (x, z, sx, sz) in [("WallNorth", (cx, z1, x1 - x0 + 2, 1)), ("WallSouth", (cx, z0, x1 - x0 + 2, 1)),
                                 ("WallEast", (x1, cz, 1, z1 - z0)), ("WallWest", (x0, cz, 1, z1 - z0))]:
        children.append(solid_box(name, (x, wall_h / 2, z), (sx, wall_h, sz), COLOURS["wall"], surface="Metal"))
        feet.append((x, z, sx / 2, sz / 2, 0, 1.4, 0.5))

    # Buildings: boxes kept apart by at least 5 m, so the open ground stays one connected area.
    blds = []
    want = 8 + k
    tries = 0
    while len(blds) < want and tries < 4000:
        tries += 1
        bhx, bhz = rng.uniform(3, 7), rng.uniform(3, 7)
        x, z = rng.uniform(x0, x1), rng.uniform(z0, z1)
        if not lay.free_rect(x, z, bhx, bhz, 5):
            continue
        lay.rects.append((x, z, bhx, bhz))
        h = rng.uniform(4, 11)
        col = COLOURS["buildings"][len(blds) % 5]
        roof = obj("Roof", mesh("Cube", [c * 0.55 for c in col], surface="Metal"), pos=(0, 0.51, 0),
                   scale=(1.04, 0.03, 1.04))
        feet.append((x, z, bhx, bhz, 0, 2.0, 0.6))
        blds.append(solid_box("Building%02d" % (len(blds) + 1), (x, h / 2, z), (2 * bhx, h, 2 * bhz), col,
                              children=[roof], surface="Brick" if len(blds) % 5 in (0, 2, 4) else "Concrete"))
    children.append(obj("Buildings", children=blds))
    for i, (centre, size) in enumerate(objectives.get("barricades", [])):
        feet.append((centre[0], centre[1], size[0] / 2, size[1] / 2, 0, 1.2, 0.5))
        children.append(solid_box("Barricade%d" % (i + 1), (centre[0], 1.5, centre[1]), (size[0], 3, size[1]),
                                  (0.75, 0.68, 0.55), surface="Metal"))

    # Props: parked cars, barriers and crates on the Shootable layer; a wind turbine and lamps.
    props = []
    n_cars = 3 + k // 3
    placed = 0
    tries = 0
    while placed < n_cars and tries < 2000:
        tries += 1
        x, z = rng.uniform(x0, x1), rng.uniform(z0, z1)
        turn = rng.choice([0, 90, 45, -45])
        if not lay.free_rect(x, z, 2.6, 2.6, 3):
            continue
        lay.rects.append((x, z, 2.6, 2.6))
        placed += 1
        feet.append((x, z, 0.95, 2.1, turn, 0.7, 0.5))
        props.append({"prefab": "prefabs/car.json", "name": "Car%d" % placed, "position": r3(L.local(x, z)),
                      "rotation": r3(qrot(turn)),
                      "components": [{"type": "MeshRenderer",
                                      "color": color4(rng.choice([(0.6, 0.15, 0.12), (0.2, 0.3, 0.55),
                                                                  (0.75, 0.7, 0.6), (0.25, 0.25, 0.27)]))}]})
    crates = 0
    tries = 0
    while crates < 6 + k and tries < 2000:
        tries += 1
        x, z = rng.uniform(x0, x1), rng.uniform(z0, z1)
        if not lay.free_rect(x, z, 1.5, 1.5, 3):
            continue
        lay.rects.append((x, z, 1.5, 1.5))
        crates += 1
        if crates % 3 == 0:
            turn = rng.choice([0, 90, 45])
            feet.append((x, z, 2.0, 0.3, turn, 0.5, 0.45))
            props.append(obj("Barrier%d" % crates, mesh(PROP_MESH + "#Barrier", (0.9, 0.86, 0.8), surface="Metal") + [
                {"type": "BoxCollider", "center": [0, 0.55, 0], "size": [4, 1.1, 0.6]}],
                pos=L.local(x, z), rot=qrot(turn), layer="Shootable"))
        else:
            s = rng.uniform(1.2, 2.2)
            turn = rng.choice([0, 45])
            feet.append((x, z, s / 2, s / 2, turn, 0.6, 0.5))
            props.append(solid_box("Crate%d" % crates, L.local(x, z, s / 2), (s, s, s), (0.95, 0.88, 0.8),
                                   qrot(turn), surface="Wood"))
    # A wind turbine whose blades spin (WheelMover about z) and whose head turns slowly (ObjectRotator).
    for _ in range(500):
        x, z = rng.uniform(x0, x1), rng.uniform(z0, z1)
        if lay.free_rect(x, z, 1.5, 1.5, 4):
            lay.rects.append((x, z, 1.5, 1.5))
            break
    feet.append((x, z, 0.4, 0.4, 0, 0.8, 0.5))
    props.append(obj("Turbine", [], [
        solid_box("Mast", (0, 6, 0), (0.8, 12, 0.8), (0.95, 0.95, 0.97), surface="Metal"),
        obj("Head", [{"type": "ObjectRotator", "RotationSpeedY": 6}] + mesh("Cube", (0.85, 0.85, 0.88)), [
            obj("Blades", mesh(PROP_MESH + "#Blades", (0.9, 0.9, 0.92)) + [
                {"type": "WheelMover", "turnSpeed": 2.5, "X": False, "Y": False, "Z": True, "direction": 1}],
                pos=(0, 0, 1.2), scale=(1, 1, 1)),
        ], pos=(0, 12.2, 0), scale=(1, 1, 1)),
    ], pos=L.local(x, z)))
    lamps = []
    for i, (x, z) in enumerate([(x0 + 3, z0 + 3), (x1 - 3, z0 + 3), (x0 + 3, z1 - 3), (x1 - 3, z1 - 3)]):
        lamps.append(obj("Lamp%d" % (i + 1), mesh("Cylinder", (0.3, 0.3, 0.32)), [
            point_light("Light", (0, 0.6, 0), (1.0, 0.85, 0.6), 2.5, 22)], pos=L.local(x, z, 3),
            scale=(0.25, 3, 0.25)))
    children.append(obj("Props", children=props + lamps))

    # From level 4 on, a pool of toxic sludge: walking into it is death (the playerDeath of the soldier
    # whose kill sensor enters). The pool is an obstacle to the navigation mesh, so zombies and paths keep
    # out of it.
    pools = []
    if k >= 4:
        for _ in range(3000):
            x, z = rng.uniform(x0, x1), rng.uniform(z0, z1)
            if math.hypot(x, z) > 30 and lay.free_rect(x, z, 3.5, 3.5, 4):
                lay.rects.append((x, z, 3.5, 3.5))
                break
        else:
            raise SystemExit("level %d: no room for the toxic pool" % k)
        children.append(obj("ToxicPool", [
            {"type": "BoxCollider", "isTrigger": True, "center": [0, 0.5, 0], "size": [6, 1, 6]}]
            + kill_zone_events(),
            [obj("Sludge", mesh("Cube", (0.35, 0.75, 0.1), shadows=False), pos=(0, 0.03, 0), scale=(6, 0.06, 6),
                 layer="Shootable"),
             obj("Fumes", [particles(6, 6, 3, 0.6, 1.2, (0.45, 0.9, 0.2, 0.5), True, angle=30, gravity=-0.02,
                                     duration=3, seed=11, maxp=40)], pos=(0, 0.1, 0), rot=(-90, 0, 0))],
            pos=(x, 0, z)))
        pools.append({"position": world((x, 0, z)), "size": [6, 6]})
    children.append(obj("Sun", [{"type": "Light", "lightType": "Directional", "color": color4((1.0, 0.95, 0.85)),
                                 "intensity": 1.1, "shadows": True}], rot=(45, 45, 0)))

    # Mission objects.
    mission_ai = {"type": "MissionAI", "mission": MISSION_NAMES[mission], "btnWeapon": "#hudFire",
                  "txtTimer": "#hudClock/Time", "moveJoystick": "#hudJoystick", "pnBlood": "#hudBlood"}
    done = call(ref, "MissionAI", "MissionDone")
    if mission == 0:
        tut = []
        steps = []
        inputs = []
        for i, (method, x, z) in enumerate(objectives["gates"]):
            on = [call("#levels/Level1/Tutorial", "Tutorial", method)]
            if x == "targets":
                steps.append({"step": i, "method": method})
                continue
            if isinstance(x, str):
                inputs.append({"type": "InputEvent", x: z, "threshold": 0.05, "onUsed": on})
                steps.append({"step": i, "method": method, "use": {x: z}})
                continue
            steps.append({"step": i, "method": method, "position": world(L.local(x, z))})
            zone = obj("Gate%d" % (i + 1), [
                {"type": "BoxCollider", "isTrigger": True, "center": [0, 1.5, 0], "size": [4, 3, 4]},
                {"type": "TriggerEvent", "tagFilter": "Player", "onEnter": on},
            ], [obj("Marker", mesh("Cylinder", (0.95, 0.8, 0.2), shadows=False), pos=(0, 0.02, 0),
                    scale=(4, 0.02, 4)),
                point_light("Light", (0, 2.5, 0), (1.0, 0.85, 0.3), 2, 8)], pos=L.local(x, z))
            tut.append(zone)
        # Practice dummies on the range: a hit knocks one down, which is the shot the fire step asks for; a
        # dummy stands up again after a while, so shots fired before that step never use them up.
        dummies = []
        for j, dx in enumerate([-3, 0, 3]):
            gx, gz = -4, 44
            # Wide boards (1.6 m): the first shot a new player aims at should be easy to land.
            dummies.append(obj("Dummy%d" % (j + 1), [
                {"type": "BoxCollider", "center": [0, 1.1, 0], "size": [1.6, 2.2, 0.4]},
                {"type": "ShootableTarget", "health": 1, "standUpAfter": 2,
                 "onDeath": [call("#levels/Level1/Tutorial", "Tutorial", "ShootFire")]},
            ], [obj("Post", mesh("Cylinder", (0.6, 0.45, 0.3)), pos=(0, 0.9, 0), scale=(0.3, 0.9, 0.3)),
                obj("Board", mesh("Cube", (0.9, 0.9, 0.85)), pos=(0, 1.55, 0), scale=(1.6, 1.1, 0.1)),
                obj("Bull", mesh("Cube", (0.8, 0.15, 0.1)), pos=(0, 1.55, 0.06), scale=(0.5, 0.5, 0.02))],
                pos=f.local(gx + dx, gz), rot=f.rot(180), layer="Shootable"))
            steps[4].setdefault("targets", []).append(world(f.local(gx + dx, gz)))
        tut.append(obj("Dummies", children=dummies))
        # A radar dish on the last gate (it turns) and a parked car by the car gate.
        tut.append(obj("RadarDish", mesh(PROP_MESH + "#Dish", (0.8, 0.82, 0.85)) +
                       [{"type": "ObjectRotator", "RotationSpeedY": 45}], pos=f.local(18, 64, 1.2)))
        tut.append({"prefab": "prefabs/car.json", "name": "TutorialCar", "position": r3(f.local(10.5, 16)),
                    "rotation": r3(f.rot())})
        # A survivor who walks up to the soldier in play once it comes near: its followers, one per
        # soldier, each bound to theirs.
        tut.append({"prefab": "prefabs/survivor.json", "name": "Survivor", "position": r3(f.local(*SURVIVOR_AT)),
                    "rotation": r3(f.rot(90)),
                    "components": [{"type": "PlayerFollower", "targetPlayer": "#player/" + sol[0]}
                                   for sol in SOLDIERS]})
        # No zombie comes before the shot has been taught: the tutorial switches the spawner on then.
        children.append(obj("Tutorial", [{"type": "Tutorial", "tutorials": [
            "#tutorialPanels/Step%d" % (i + 1) for i in range(9)], "zombieSpawner": ref + "/EnemyController"}]
            + inputs, tut))
        summary["tutorial"] = steps
    elif mission == 1:
        x, z = objectives["car"]
        car = obj("SpecialCar", mesh(PROP_MESH + "#Car", (0.95, 0.75, 0.1), surface="CarPaint") + [
            {"type": "BoxCollider", "center": [0, 0.85, 0], "size": [1.9, 1.7, 4.2]},
            {"type": "MiniMapMarker", "color": [0.2, 0.9, 1.0, 1], "size": 14}],
            [obj("EnterZone", [{"type": "BoxCollider", "isTrigger": True, "center": [0, 1.2, 0],
                                "size": [6.0, 2.4, 8.4]},
                               {"type": "TriggerEvent", "tagFilter": "Player", "once": True, "onEnter": [done]}]),
             point_light("Beacon", (0, 2.4, 0), (0.2, 0.8, 1.0), 4, 12)] + wheels(True),
            pos=L.local(x, z), rot=f.rot(90), layer="Shootable")
        children.append(car)
        mission_ai["carSpecialCollider"] = ref + "/SpecialCar"
        summary["car"] = world(L.local(x, z))
        summary["clock"] = 30
    elif mission in (2, 5):
        ts = []
        for i, (x, z) in enumerate(objectives["targets"]):
            ts.append({"prefab": "prefabs/soldier_target.json", "name": "Soldier%d" % (i + 1),
                       "position": r3(L.local(x, z)),
                       "rotation": r3(qrot(math.degrees(math.atan2(-x, -z)))),
                       "components": [{"type": "ShootableTarget", "onDeath": [done]}]})
        children.append(obj("Targets", children=ts))
        summary["targets"] = [world(L.local(x, z)) for x, z in objectives["targets"]]
    elif mission == 3:
        x, z = objectives["extraction"]
        children.append(obj("Extraction", [
            {"type": "BoxCollider", "isTrigger": True, "center": [0, 1.5, 0], "size": [6, 3, 6]},
            {"type": "TriggerEvent", "tagFilter": "Player", "once": True, "onEnter": [done]},
            {"type": "MiniMapMarker", "color": [0.2, 0.9, 1.0, 1], "size": 14}],
            [obj("Pad", mesh("Cylinder", (0.2, 0.7, 0.3), shadows=False), pos=(0, 0.02, 0), scale=(6, 0.02, 6)),
             obj("Flare", [particles(10, 12, 2.5, 2.5, 0.4, (1.0, 0.3, 0.2, 0.9), True, angle=12, gravity=-0.05,
                                     duration=2, seed=9, maxp=60)], pos=(0, 0.1, 0), rot=(-90, 0, 0)),
             point_light("Light", (0, 3, 0), (1.0, 0.4, 0.3), 4, 14)], pos=L.local(x, z)))
        summary["extraction"] = world(L.local(x, z))
        summary["clock"] = 120
    elif mission == 4:
        x, z = objectives["bomb"]
        spot = L.local(x, z)
        children.append(obj("_bombPlacingPosition", [
            {"type": "BoxCollider", "isTrigger": True, "center": [0, 1.5, 0], "size": [3, 3, 3]},
            {"type": "TriggerEvent", "tagFilter": "Player", "once": True, "onEnter": [done]},
            {"type": "MiniMapMarker", "color": [1.0, 0.4, 0.1, 1], "size": 14}],
            [obj("Mark", mesh("Cylinder", (0.9, 0.3, 0.1), shadows=False), pos=(0, 0.02, 0), scale=(3, 0.02, 3))],
            pos=spot))
        children.append({"prefab": "prefabs/time_bomb.json", "name": "_Time_Bomb",
                         "position": r3(L.local(x, z, 0.05)), "rotation": r3(qrot(45)), "scale": [1.5, 1.5, 1.5]})
        debris = []
        for i in range(8):
            a = i * math.pi / 4 + 0.3
            dx, dz = x + 5.5 * math.cos(a), z + 5.5 * math.sin(a)
            if i % 2:
                debris.append(obj("Barrel%d" % (i + 1), mesh("Cylinder", (0.6, 0.2, 0.12)) + [
                    {"type": "BoxCollider", "size": [1, 2, 1]}], pos=L.local(dx, dz, 0.6), scale=(0.8, 0.6, 0.8),
                    layer="Shootable"))
            else:
                debris.append(solid_box("Crate%d" % (i + 1), L.local(dx, dz, 0.6), (1.2, 1.2, 1.2),
                                        (0.95, 0.88, 0.8), qrot(i * 45), surface="Wood"))
        children.append(obj("Debris", children=debris))
        mission_ai.update({"timeBomb": "prefabs/time_bomb.json", "explosion": "prefabs/explosion.json",
                           "explosionObjects": ref + "/Debris"})
        summary["bomb"] = world(spot)
        summary["bombSafeDistance"] = 8
        summary["bombSeconds"] = 19
        summary["weapon"] = False
    if mission in (1, 4):
        summary["weapon"] = False
    if mission == 2:
        summary["canMove"] = False

    # Zombies: around the level, away from the start, inactive until the controller calls them.
    zs = []
    n = tune["count"]
    n_run = int(round(n * tune["runners"]))
    kinds = ["zombie_walker"] * (n - n_run) + ["zombie_runner"] * n_run
    rng.shuffle(kinds)
    zpos = []
    min_start = 26 if mission != 0 else 30
    tutorial_spots = []
    if mission == 0:
        tutorial_spots = [(x, z) for _, x, z in objectives["gates"] if not isinstance(x, str)] + [pl(-4, 44)]
    tries = 0
    while len(zpos) < n and tries < 20000:
        tries += 1
        x, z = rng.uniform(x0, x1), rng.uniform(z0, z1)
        if math.hypot(x, z) < min_start or not lay.free_point(x, z, 1.5):
            continue
        if any(math.hypot(x - px, z - pz) < (1.6 if mission != 0 else 8) for px, pz in zpos):
            continue
        # The training's zombies keep off its markers and the range, where the player stops to read, and
        # apart from each other, so they come one at a time from different sides.
        if mission == 0 and any(math.hypot(x - gx, z - gz) < 10 for gx, gz in tutorial_spots):
            continue
        zpos.append((round(x, 2), round(z, 2)))
    if len(zpos) < n:
        raise SystemExit("level %d: room for only %d of %d zombies" % (k, len(zpos), n))
    if mission == 0:
        # They come after the shot, from where the player stands for it: the farthest first, so the first
        # few take a while to arrive and the rest follow closer in.
        shot = pl(-4, 30)
        zpos.sort(key=lambda p: -math.hypot(p[0] - shot[0], p[1] - shot[1]))
    for i, (kind, (x, z)) in enumerate(zip(kinds, zpos)):
        zs.append({"prefab": "prefabs/%s.json" % kind, "name": "Zombie%03d" % (i + 1), "active": False,
                   "position": r3(L.local(x, z)), "rotation": r3(qrot(math.degrees(math.atan2(-x, -z)))),
                   "components": [{"type": "ZombHealth", "zombSpeed": tune["speed"], "zombRunSpeedInc": tune["runInc"],
                                   "ZombHealthPoint": tune["hp"], "HealthPoint": tune["hit"],
                                   "attactInterval": tune["interval"], "damageToPlayer": tune["damage"]}],
                   "children": [zombie_variant(kind, k, i)]})
    children.append(obj("EnemyParent", children=zs))
    # The ground's shading round what stands on it: one blended mesh for the whole level.
    SHADES[k] = make_world.shade(feet)
    children.append(obj("Shade", mesh(make_world.LEVEL_MESH + "#Shade%d" % k, (0, 0, 0, 0.99), shadows=False)))
    spawner = {"type": "EnemyController", "EnemyParent": ref + "/EnemyParent", "timeToSpawn": tune["spawn"],
               "FinsihPoint": [ref + "/LevelEnd"]}
    if mission == 0:
        spawner["enabled"] = False  # the tutorial switches it on after the fire step
    children.append(obj("EnemyController", [spawner]))
    summary["zombies"] = {"total": n, "walkers": n - n_run, "runners": n_run, "timeToSpawn": tune["spawn"],
                          "walkSpeed": tune["speed"], "runSpeed": rnd(tune["speed"] * tune["runInc"]),
                          "health": tune["hp"], "damagePerHit": tune["hit"], "blowInterval": tune["interval"],
                          "blowDamage": tune["damage"]}

    # The level-end truck (the existing LevelEnd child), opened by the zombie controller.
    fx, fz = objectives["finish"]
    end = {"prefab": "prefabs/level_end_truck.json", "name": "LevelEnd", "position": r3(L.local(fx, fz)),
           "rotation": r3(qrot(90))}
    children.insert(0, end)
    summary["finishPoints"] = [world(L.local(fx, fz))]
    summary["killZones"] = pools

    root = obj("Level%d" % k, [
        mission_ai,
        {"type": "NavMeshSurface", "walkableLayers": ["Floor"], "obstacleLayers": ["Shootable"],
         "collectObjects": "Children", "useGeometry": "RenderMeshes", "agentRadius": 0.5, "agentHeight": 2.0,
         "agentMaxClimb": 0.4, "agentMaxSlope": 45, "cellSize": 0.25, "cellHeight": 0.1, "useCache": True},
    ], children, pos=root_world, active=False)
    corners = [world(L.local(x, z)) for x, z in [(x0, z0), (x1, z0), (x1, z1), (x0, z1)]]
    summary["bounds"] = corners
    summary["start"] = {"position": world((0, 0, 0)), "yaw": yaw}
    return root, summary


# ---- HUD pieces ----------------------------------------------------------------------------------------

TUTORIAL_TEXTS = [
    "Push the joystick forward (W or Up on a keyboard) to walk.",
    "Drag on the right half of the screen (or move the mouse) to turn.",
    "A car stands by the road. Walk up to the yellow marker beside it.",
    "Face the shooting range and step onto the marker to take aim.",
    "Hold the fire button (Space or the left mouse button) to shoot at the practice targets.",
    "The bar at the top left is your health. Zombies take it away. Walk to the next marker.",
    "The Mission button shows what to do in each level. Walk to the next marker.",
    "Every level has its own mission. Walk to the next marker to learn the last one.",
    "The radar shows zombies as red dots around you. Reach the last marker to finish training.",
]

MY_HUD = ["HealthBar", "ZombieCounter", "ClockPanel", "Controls", "BloodOverlay", "DamageEdges", "TutorialPanels",
          "HitMarker"]


def ui(name, comps, children=(), oid=None, active=None, tag=None):
    o = obj(name, comps, children, layer="UI", oid=oid, active=active, tag=tag)
    return o


def label(name, value, size, pos, font, amin=(0.5, 0.5), align="MiddleCenter", color=None, tag=None, oid=None):
    c = {"type": "Text", "text": value, "fontSize": font, "alignment": align, "raycastTarget": False}
    if color:
        c["color"] = list(color)
    return ui(name, [rt(amin, None, size, pos), c], tag=tag, oid=oid)


def hud_pieces():
    top = -BANNER - 14
    # Under the Mission button (64 units tall from `top`, make_flow_assets.py) with room for the label
    # above the bar: label 26 units from 13 below the button, then the bar.
    health = ui("HealthBar", [rt((0, 1), None, (300, 30), (170, top - 64 - 56)),
                              {"type": "Image", "sprite": "ui/bar_track.png", "raycastTarget": False}], [
        ui("Fill", [rt((0, 0), (1, 1), (-6, -6), (0, 0)),
                    {"type": "Image", "sprite": "ui/bar_fill.png", "imageType": "Filled",
                     "fillMethod": "Horizontal", "fillAmount": 1, "color": [0.85, 0.15, 0.12, 1],
                     "raycastTarget": False}], oid="healthFill"),
        label("Label", "HEALTH", (120, 26), (62, 30), 20, amin=(0, 0.5), align="MiddleLeft"),
    ])
    counter = ui("ZombieCounterBox", [rt((0.5, 1), None, (220, 56), (0, top - 28)),
                                      {"type": "Image", "sprite": "ui/panel.png", "imageType": "Sliced",
                                       "border": [16, 16, 16, 16], "color": [1, 1, 1, 0.8], "raycastTarget": False}])
    counter["name"] = "ZombieCounter"
    counter["children"] = [
        label("Caption", "ZOMBIES", (110, 40), (-48, 0), 22, color=(0.9, 0.75, 0.3, 1)),
        label("Count", "0", (80, 44), (62, 0), 34, tag="ZombieCounter"),
    ]
    # The mission clock: a caption, and the seconds left that the mission writes into "Time".
    # Upright the health bar reaches under the clock's place: the clock goes below the bar.
    clock = ui("ClockPanel", [rt((0.5, 1), None, (220, 56), (0, top - 28 - 64), portrait=((0, top - 180), (220, 56))),
                              {"type": "Image", "sprite": "ui/panel.png", "imageType": "Sliced",
                               "border": [16, 16, 16, 16], "color": [1, 0.85, 0.85, 0.85], "raycastTarget": False}], [
        label("Caption", "TIME", (90, 40), (-52, 0), 22, color=(0.9, 0.75, 0.3, 1)),
        label("Time", "", (100, 48), (50, 0), 36, color=(1, 0.9, 0.4, 1)),
    ], oid="hudClock", active=False)
    controls = ui("Controls", [rt((0, 0), (1, 1), (0, 0), (0, 0))], [
        ui("LookArea", [rt((0.45, 0), (1, 1), (0, -2 * BANNER), (0, 0)),
                        {"type": "LookArea", "horizontalAxis": "Mouse X", "verticalAxis": "Mouse Y",
                         "sensitivity": 0.1, "movesPointer": True, "turnRate": TURN_SPEED,
                         "degreesPerPixel": 0.25, "keyTurning": True}], oid="hudLook"),
        ui("Joystick", [rt((0, 0), None, (260, 260), (180, BANNER + 150)),
                        {"type": "Joystick", "horizontalAxis": "Horizontal", "verticalAxis": "Vertical",
                         "deadZone": 0.1, "handleRange": 1}], oid="hudJoystick"),
        ui("Fire", [rt((1, 0), None, (170, 170), (-150, BANNER + 100)),
                    {"type": "FireButton", "buttonName": "Fire1", "color": [1, 0.35, 0.25, 0.55],
                     "pressedColor": [1, 0.6, 0.3, 0.85]}], oid="hudFire"),
    ])
    blood = ui("BloodOverlay", [rt((0, 0), (1, 1), (0, 0), (0, 0)),
                                {"type": "Image", "color": [0.6, 0.0, 0.0, 0.55], "raycastTarget": False}],
               oid="hudBlood", active=False)
    edges = damage_edges()
    marker = hit_marker()
    steps = []
    # The training panels: a compact strip at the bottom edge, between the joystick and the fire button
    # (whichever width that leaves), under the soldier, whose feet stand a quarter of the height up, and
    # so under the ground ahead of him where the markers and the range are. The banner is hidden in play.
    # Upright there is no room between them: the strip lies across the screen just above the joystick.
    left, right, bottom, height = 322, 247, 12, 128
    up_bottom = BANNER + 150 + 130 + 14
    for i, t in enumerate(TUTORIAL_TEXTS):
        steps.append(ui("Step%d" % (i + 1), [rt((0, 0), (1, 0), (-(left + right), height),
                                                 ((left - right) / 2, bottom + height / 2),
                                                 portrait=((0, up_bottom + height / 2), (-48, height))),
                                              {"type": "Image", "sprite": "ui/panel.png", "imageType": "Sliced",
                                               "border": [16, 16, 16, 16], "color": [1, 1, 1, 0.92],
                                               "raycastTarget": False}], [
            ui("Title", [rt((0, 1), (1, 1), (-24, 26), (0, -18)),
                         {"type": "Text", "text": "Training %d/9" % (i + 1), "fontSize": 20,
                          "alignment": "MiddleCenter", "raycastTarget": False, "color": [0.93, 0.76, 0.26, 1]}]),
            ui("Text", [rt((0, 0), (1, 1), (-24, -40), (0, -16)),
                        {"type": "Text", "text": t, "fontSize": 20, "alignment": "MiddleCenter",
                         "raycastTarget": False}]),
        ], active=False))
    tutorial = ui("TutorialPanels", [rt((0, 0), (1, 1), (0, 0), (0, 0))], steps, oid="tutorialPanels")
    # The marker draws over the training panels: a hit seen through a panel still shows.
    return [health, counter, clock, controls, blood, edges, tutorial, marker]


def quiet_group():
    """A canvas group that starts hidden and never takes a tap."""
    return {"type": "CanvasGroup", "alpha": 0, "interactable": False, "blocksRaycasts": False}


def damage_edges():
    """A red edge on each side of the screen, lit by a blow from that side (DamageIndicator): three
    overlapping bands per edge make it deepest at the rim."""
    depth = {"Left": 110, "Right": 110, "Front": 90, "Back": 90}
    # anchorMin, anchorMax, the band's size for a depth d, its position for a depth d
    sides = {
        "Left": ((0, 0), (0, 1), lambda d: (d, 0), lambda d: (d / 2, 0)),
        "Right": ((1, 0), (1, 1), lambda d: (d, 0), lambda d: (-d / 2, 0)),
        "Front": ((0, 1), (1, 1), lambda d: (0, d), lambda d: (0, -d / 2)),
        "Back": ((0, 0), (1, 0), lambda d: (0, d), lambda d: (0, d / 2)),
    }
    edges = []
    for name, (amin, amax, size, pos) in sides.items():
        bands = []
        for k, share in enumerate((0.33, 0.66, 1.0)):
            d = round(depth[name] * share)
            bands.append(ui("Band%d" % (k + 1), [rt(amin, amax, size(d), pos(d)),
                                                 {"type": "Image", "color": [0.85, 0.03, 0.03, 0.3],
                                                  "raycastTarget": False}]))
        edges.append(ui(name, [rt((0, 0), (1, 1), (0, 0), (0, 0)), quiet_group()], bands,
                        oid="hudDamage" + name))
    return ui("DamageEdges", [rt((0, 0), (1, 1), (0, 0), (0, 0)),
                              {"type": "DamageIndicator", "left": "#hudDamageLeft", "right": "#hudDamageRight",
                               "front": "#hudDamageFront", "back": "#hudDamageBack", "showTime": 0.8}], edges)


def hit_marker():
    """Four short white dashes round the point a shot struck (HitMarker places and fades them), each on
    a dark one so that it reads on a bright ground too."""
    dashes = []
    for name, size, pos in (("Left", (14, 4), (-15, 0)), ("Right", (14, 4), (15, 0)),
                            ("Top", (4, 14), (0, 15)), ("Bottom", (4, 14), (0, -15))):
        dashes.append(ui("Shade" + name, [rt((0.5, 0.5), None, (size[0] + 4, size[1] + 4), pos),
                                          {"type": "Image", "color": [0, 0, 0, 0.6], "raycastTarget": False}]))
        dashes.append(ui(name, [rt((0.5, 0.5), None, size, pos),
                                {"type": "Image", "color": [1, 1, 1, 1], "raycastTarget": False}]))
    return ui("HitMarker", [rt((0, 0), None, (48, 48), (640, 360)), quiet_group(),
                            {"type": "HitMarker", "showTime": 0.25}], dashes, oid="hudHitMarker")


# ---- The scene -----------------------------------------------------------------------------------------

def make_scene(out, scene_in):
    doc = json.loads(scene_in)
    objects = doc["objects"]
    roots = level_roots()
    levels, summaries = [], []
    for k in range(1, 11):
        lv, s = build_level(k, roots[k])
        levels.append(lv)
        summaries.append(s)
    out.json(make_world.LEVEL_MESH, make_world.gltf(
        [("Block", make_world.block())] + [("Shade%d" % k, SHADES[k]) for k in range(1, 11)], "make_levels.py"))
    lm = next(o for o in objects if o.get("name") == "LevelManager")
    lm["children"] = levels
    for c in lm["components"]:
        if c["type"] == "LevelManager":
            c["respawnPlayer"] = True
    # Spawn points: where the player object goes so that the soldier's start pose (local to it) lands on
    # the level's start.
    spawns = next(o for o in objects if o.get("name") == "SpawnPoints")
    sp = []
    for k in range(1, 11):
        w = roots[k]
        if k in START_POSES:
            p = START_POSES[k][0]
            pos, rot = (w[0] - p[0], 0.02, w[2] - p[2]), (0, 0, 0)
        else:
            pos, rot = (w[0], 0.02, w[2]), (0, LEVEL6_YAW, 0)
        sp.append(obj("Spawn%d" % k, pos=pos, rot=rot))
        summaries[k - 1]["spawn"] = {"position": r3(pos), "rotation": r3(rot)}
        summaries[k - 1]["start"]["position"][1] = 0.02
    spawns["children"] = sp
    # The player object is the parent of the three soldiers; the chosen one is switched on.
    pi = next(i for i, o in enumerate(objects) if o.get("name") == "Player")
    soldiers = []
    for s in SOLDIERS:
        soldiers.append({"prefab": "prefabs/%s.json" % s[0].lower(), "name": s[0], "active": False,
                         "position": [0, 0, 0], "rotation": [0, 0, 0],
                         "components": [{"type": "PlayerController", "playerHealthFillImage": "#healthFill"}]})
    objects[pi] = obj("Player", [{"type": "PlayerManager", "playerParent": "#player"}], soldiers,
                      pos=(0, 0.02, 0), oid="player")
    # HUD pieces: kept right after the game-play panel, where make_flow_assets.py leaves other children.
    hud = next(o for o in objects if o.get("name") == "HUD")
    rest = [c for c in hud["children"] if c.get("name") not in MY_HUD]
    at = next((i + 1 for i, c in enumerate(rest) if c.get("name") == "GamePlayPanel"), 0)
    hud["children"] = rest[:at] + hud_pieces() + rest[at:]
    out.json("scenes/gameplay.json", doc)
    out.json("levels.json", {
        "playerParent": "Player", "soldiers": ["Player/" + s[0] for s in SOLDIERS],
        "muzzleHeight": MUZZLE_HEIGHT, "moveSpeed": MOVE_SPEED, "turnSpeed": TURN_SPEED, "gunRange": 100,
        "hud": {"joystick": "HUD/Controls/Joystick", "lookArea": "HUD/Controls/LookArea",
                "fire": "HUD/Controls/Fire", "health": "HUD/HealthBar/Fill", "zombieCounter": "HUD/ZombieCounter/Count",
                "clock": "HUD/ClockPanel/Time", "blood": "HUD/BloodOverlay",
                "tutorialPanels": ["HUD/TutorialPanels/Step%d" % (i + 1) for i in range(9)]},
        "levels": summaries})


def generate(out, scene_in):
    make_meshes(out)
    make_sounds(out)
    make_prefabs(out)
    make_scene(out, scene_in)


def main(argv):
    scene_path = os.path.join(CONTENT, "scenes", "gameplay.json")
    with open(scene_path, "rb") as fh:
        scene_in = fh.read().decode()
    out = Out()
    generate(out, scene_in)
    if "--check" in argv:
        # Write into a temporary folder, then compare with the committed files byte for byte.
        with tempfile.TemporaryDirectory() as tmp:
            for rel, data in sorted(out.files.items()):
                p = os.path.join(tmp, rel)
                os.makedirs(os.path.dirname(p), exist_ok=True)
                with open(p, "wb") as fh:
                    fh.write(data)
            bad = []
            for rel in sorted(out.files):
                committed = os.path.join(CONTENT, rel)
                with open(os.path.join(tmp, rel), "rb") as fh:
                    fresh = fh.read()
                if not os.path.exists(committed) or open(committed, "rb").read() != fresh:
                    bad.append(rel)
        if bad:
            print("make_levels.py: the generator's output differs from the committed content:")
            for rel in bad:
                print("  content/" + rel)
            print("Regenerate them, from the repository root: python3 scripts/make_levels.py")
            print("then commit the changed files under content/.")
            return 1
        print("make_levels.py: %d files match" % len(out.files))
        return 0
    for rel, data in sorted(out.files.items()):
        p = os.path.join(CONTENT, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as fh:
            fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
