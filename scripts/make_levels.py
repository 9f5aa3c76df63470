#!/usr/bin/env python3
"""Writes the level scenes and the templates they use from the compact level table below.

    scripts/make_levels.py          rewrite assets/scenes/Level1..5.json, the templates and
                                    the textures they use
    scripts/make_levels.py --check  exit 1 when a written file differs from what it would write
                                    (textures by their pixels: zlib builds may pack them apart)
    --assets DIR                    another assets folder (the tests check an edited copy)
    --designs FILE                  other level designs than scripts/levels.json

The level designs (tracks, palettes, cameras, spices, the bands of the difficulty curve and
the rules every course keeps) are data, in scripts/levels.json; the models and the screens are
built here. The files are committed; edit the data or this script, run it, and commit what it
writes. Standard library only.

Layout every level shares (world units, +z down the track):
  - the track: ground on layer 10, top at y = 0, 4 wide, from z = -5 to at least 25 past the
    finish, in tiles of 25 carrying a chevron texture that scrolls toward the finish;
    the lane is x = 0 (the lighter never steers, pickups sit on the centre line);
  - torch gates (sensors, layer 16) span the lane, each with an enemy (layer 9) standing in
    the lane behind it. Passed with the flame burning, the gate lights up and drives its enemy
    off the lane in time; passed unlit, the enemy stays and breaks the lighter. Before the
    first frame each gate moves to the nearest spot with no bomb close before or after it
    (LaneGate), so lighting it is a decision but never impossible; later levels have more
    gates and leave less room before them;
  - the finish area (layer 13) and the finish line at z = length; the chef's table 10 past it.
"""

import json
import math
import random
import re
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ASSETS = ROOT / "assets"

GROUND_LAYER = 10
PLAYER_LAYER = 8
ENEMY_LAYER = 9
PICKUPS_LAYER = 12
DESTINATION_LAYER = 13
SENSOR_LAYER = 16
UI_LAYER = 5

TRACK_WIDTH = 4.0
TRACK_BEFORE_START = 5.0
TRACK_AFTER_FINISH = 25.0
# Every tile is exactly this long, so the chevrons, ten a tile, meet across tile seams.
TRACK_TILE = 25.0
TRACK_CHEVRONS_PER_TILE = 10
# Texture coordinates per second (v runs along +z over one tile): 1.5 m/s toward the finish.
TRACK_SCROLL = -0.06
TRACK_TEXTURE = "textures/track.png"
STAR_TEXTURE = "textures/star.png"
# Each torch gate's enemy stands this far behind it in the lane: at the fastest level's top
# speed the lit gate has well over half a second to drive it off.
GATE_ENEMY_DISTANCE = 9.0
# The gate keeps bombs this far past its centre, so the flame can go out before the next one.
GATE_CLEARANCE_AFTER = 2.2
GATE_SEARCH_RANGE = 10.0
CHEF_TABLE_DISTANCE = 10.0
TABLE_TOP = 1.17
# The chef-scene camera keeps the play camera's rotation, so it stands back along that view
# from the point between bowl and chef.
CHEF_VIEW_POINT_HEIGHT = 2.9
CHEF_VIEW_DISTANCE = 8.5

# Glowing parts (flames, lamps): channels over 1 stay at full colour after lighting, so they
# read as light on the night levels as well as in the sun. The outer flame lets the core show.
FLAME_GLOW = [2.6, 1.2, 0.25, 0.8]
FLAME_OUTER = [2.2, 0.7, 0.12, 0.35]
FLAME_CORE = [2.8, 2.5, 1.1, 1]
LAMP_GLOW = [2.4, 2.0, 0.7, 1]
STEAM = [1, 1, 1, 0.8]
# The lighter's distance before a bomb from which its ring shows: a second or more of warning.
BOMB_WARNING_REACH = 12.0

DESIGNS = ROOT / "scripts" / "levels.json"
# The scenery kinds a level may line its track with (decor_template builds each).
DECOR = ["Tree", "Bush", "Crate", "Stall", "Lantern", "Cactus", "Rock", "LavaPool"]


class DesignError(Exception):
    pass


def read_designs(path):
    """The level designs, checked: every mistake names the file and the place in it."""
    def unique(pairs):
        keys = [k for k, _ in pairs]
        for k in keys:
            if keys.count(k) > 1:
                raise DesignError("%s: the key \"%s\" appears twice in one object" % (path, k))
        return dict(pairs)

    try:
        text = Path(path).read_text()
    except OSError as error:
        raise DesignError("%s: cannot be read (%s)" % (path, error.strerror or error))
    try:
        data = json.loads(text, object_pairs_hook=unique)
    except json.JSONDecodeError as error:
        raise DesignError("%s: line %d, column %d: %s" % (path, error.lineno, error.colno, error.msg))

    def fail(where, what):
        raise DesignError("%s: %s: %s" % (path, where, what))

    def number(where, value, low=None):
        if isinstance(value, bool) or not isinstance(value, (int, float)) or (low is not None and value < low):
            fail(where, "expected a number%s, got %s" % ("" if low is None else " of at least %s" % low, json.dumps(value)))
        return value

    def band(where, value):
        if (not isinstance(value, list) or len(value) != 2 or any(isinstance(v, bool) or not isinstance(v, int)
                                                                  for v in value) or not 0 <= value[0] <= value[1]):
            fail(where, "expected [min, max], whole numbers with 0 <= min <= max, got %s" % json.dumps(value))
        return value

    def colour(where, value):
        if not isinstance(value, str) or not re.fullmatch(r"#[0-9a-fA-F]{6}", value):
            fail(where, "expected a colour like \"#8fd3ff\", got %s" % json.dumps(value))
        return value

    for key in ("rules", "spices", "levels"):
        if key not in data:
            fail("the top", "no \"%s\"" % key)
    rules = data["rules"]
    for key in ("gate_clearance", "gate_approach", "gate_first_z", "gate_end_margin", "round_speed_factor",
                "round_density_factor", "round_cap"):
        number("rules.%s" % key, rules.get(key), 0)
    shares = rules.get("star_shares")
    if not (isinstance(shares, list) and len(shares) == 2 and all(isinstance(v, (int, float)) for v in shares)
            and 0 < shares[0] <= shares[1] <= 1):
        fail("rules.star_shares", "expected [two, three] with 0 < two <= three <= 1, got %s" % json.dumps(shares))
    for name, glass_cap in data["spices"].items():
        if not isinstance(glass_cap, list) or len(glass_cap) != 2:
            fail("spices.%s" % name, "expected [glass colour, cap colour]")
        for i, c in enumerate(glass_cap):
            colour("spices.%s[%d]" % (name, i), c)
    levels = data["levels"]
    if not isinstance(levels, list) or not levels:
        fail("levels", "expected a list of levels")
    for i, level in enumerate(levels):
        where = "levels[%d]" % i
        if level.get("number") != i + 1:
            fail(where + ".number", "expected %d (levels in order from 1), got %s" % (i + 1, json.dumps(level.get("number"))))
        if not isinstance(level.get("title"), str) or not level["title"]:
            fail(where + ".title", "expected the level's name")
        number(where + ".length", level.get("length"), 40)
        for key in ("speed", "gaps"):
            pair = level.get(key)
            if not isinstance(pair, list) or len(pair) != 2:
                fail(where + "." + key, "expected [a, b], got %s" % json.dumps(pair))
            for j, v in enumerate(pair):
                number("%s.%s[%d]" % (where, key, j), v, 0)
        for key in ("sky", "field", "track", "edge"):
            colour(where + "." + key, level.get(key))
        for j, kind in enumerate(level.get("decor") or fail(where + ".decor", "expected scenery kinds")):
            if kind not in DECOR:
                fail("%s.decor[%d]" % (where, j), "unknown scenery %s (known: %s)" % (json.dumps(kind), ", ".join(DECOR)))
        number(where + ".gate_room", level.get("gate_room"), 0)
        camera = level.get("camera") or fail(where + ".camera", "expected offset, pitch, fov, smooth")
        for key in ("pitch", "fov", "smooth"):
            number(where + ".camera." + key, camera.get(key))
        if not isinstance(camera.get("offset"), list) or len(camera["offset"]) != 3:
            fail(where + ".camera.offset", "expected [x, y, z]")
        for j, spice in enumerate(level.get("spices") or fail(where + ".spices", "expected the bottles")):
            if spice not in data["spices"]:
                fail("%s.spices[%d]" % (where, j), "unknown spice %s" % json.dumps(spice))
        sun = level.get("sun") or fail(where + ".sun", "expected color, intensity, ambient, rotation")
        colour(where + ".sun.color", sun.get("color"))
        colour(where + ".sun.ambient", sun.get("ambient"))
        number(where + ".sun.intensity", sun.get("intensity"), 0)
        course = level.get("course") or fail(where + ".course", "expected food, bombs, gates, gap, warning")
        for key in ("food", "bombs", "gates"):
            band(where + ".course." + key, course.get(key))
        if course["gates"][1] < 1:
            fail(where + ".course.gates", "a level needs at least one gate")
        number(where + ".course.gap", course.get("gap"), 0.5)
        number(where + ".course.warning", course.get("warning"), 0)
        if i > 0:
            before = levels[i - 1]["course"]
            for key in ("food", "bombs", "gates"):
                if before[key][1] >= course[key][0]:
                    fail(where + ".course." + key, "the band %s overlaps the level before's %s: each level's band "
                         "starts above the one before" % (json.dumps(course[key]), json.dumps(before[key])))
    return data


def use_designs(path):
    """Takes the designs at `path` as the tables the level builders read."""
    global SPICES, LEVELS, COURSES, STAR_SHARES, GATE_CLEARANCE, GATE_APPROACH, GATE_FIRST_Z, GATE_END_MARGIN
    global ROUND_SPEED_FACTOR, ROUND_DENSITY_FACTOR, ROUND_CAP
    designs = read_designs(path)
    rules = designs["rules"]
    # Spice bottles: name (shown to the player), glass colour, cap colour.
    SPICES = designs["spices"]
    LEVELS = designs["levels"]
    # The difficulty curve: per level, the bands the counts of food (the first chicken
    # included), bombs and torch gates are drawn from each play (no band overlapping the next
    # level's), the least room between two pickups, and how far before a bomb its warning ring
    # shows. CoursePlan places them at random within the rules that keep a level fair. Tuned
    # with the human-like player (`emberchef --report`): food close to a bomb and a late ring
    # at speed are what it loses to.
    COURSES = {level["number"]: level["course"] for level in LEVELS}
    # Shares of the placed food a level's cooking needs for two and for three stars; any
    # cooking earns one, none earns none.
    STAR_SHARES = rules["star_shares"]
    # The rules every course keeps: no bomb within GATE_CLEARANCE seconds of a gate at the
    # level's top speed, nor within GATE_APPROACH seconds before it; the first gate from
    # GATE_FIRST_Z on, the last GATE_END_MARGIN before the finish.
    GATE_CLEARANCE = rules["gate_clearance"]
    GATE_APPROACH = rules["gate_approach"]
    GATE_FIRST_Z = rules["gate_first_z"]
    GATE_END_MARGIN = rules["gate_end_margin"]
    # Each further round of the five levels: this much faster, and this much more food and
    # bombs, for up to ROUND_CAP rounds.
    ROUND_SPEED_FACTOR = rules["round_speed_factor"]
    ROUND_DENSITY_FACTOR = rules["round_density_factor"]
    ROUND_CAP = rules["round_cap"]


# ---------------------------------------------------------------------------------------------
# A file under construction: objects in parent-first order, one id counter for objects and
# components.

def num(value):
    value = round(float(value), 4)
    return int(value) if value == int(value) else value


def vec(values):
    return [num(v) for v in values]


class File:
    def __init__(self):
        self.objects = []
        self.next_id = 1

    def new_id(self):
        value = self.next_id
        self.next_id += 1
        return value

    def obj(self, name, parent=None, pos=None, rot=None, scale=None, layer=None, tag=None, active=None,
            components=None, oid=None):
        entry = {"id": oid if oid is not None else self.new_id(), "name": name}
        if tag is not None:
            entry["tag"] = tag
        if layer:
            entry["layer"] = layer
        if active is False:
            entry["active"] = False
        if parent is not None:
            entry["parent"] = parent
        if pos is not None and any(pos):
            entry["position"] = vec(pos)
        if rot is not None and any(rot):
            entry["rotation"] = vec(rot)
        if scale is not None and list(scale) != [1, 1, 1]:
            entry["scale"] = vec(scale)
        if components:
            entry["components"] = components
        self.objects.append(entry)
        return entry["id"]

    def instance(self, template, name=None, parent=None, pos=None, rot=None, scale=None):
        entry = {"template": template, "id": self.new_id()}
        if name is not None:
            entry["name"] = name
        if parent is not None:
            entry["parent"] = parent
        if pos is not None:
            entry["position"] = vec(pos)
        if rot is not None and any(rot):
            entry["rotation"] = vec(rot)
        if scale is not None:
            entry["scale"] = vec(scale)
        self.objects.append(entry)
        return entry["id"]

    def comp(self, type_name, fields=None, with_id=False, enabled=None):
        entry = {"type": type_name}
        if with_id:
            entry["id"] = self.new_id()
        if enabled is False:
            entry["enabled"] = False
        if fields:
            entry["fields"] = fields
        return entry

    def text(self):
        # One object per line: readable, and diffs show what changed.
        lines = [json.dumps(o, separators=(", ", ": ")) for o in self.objects]
        return '{\n  "objects": [\n    ' + ",\n    ".join(lines) + "\n  ]\n}\n"


def ref(target):
    return {"ref": target}


def mesh(f, kind, color, texture=None, shadow=True):
    fields = {"mesh": kind, "color": color}
    if texture:
        fields["texture"] = texture
    if not shadow:
        fields["castShadow"] = False
    return f.comp("MeshRenderer", fields)


def part(f, name, parent, kind, color, pos=None, rot=None, scale=None, active=None, shadow=True, extra=None):
    components = [mesh(f, kind, color, shadow=shadow)] + (extra or [])
    return f.obj(name, parent, pos=pos, rot=rot, scale=scale, active=active, components=components)


def particles(f, kind, color, rate, lifetime, play=True):
    fields = {"kind": kind, "color": color, "rate": rate, "lifetime": lifetime}
    if not play:
        fields["playOnCreation"] = False
    return f.comp("ParticleEffect", fields)


def animator(f, controller, with_id=False):
    return f.comp("Animator", {"controller": controller}, with_id=with_id)


# ---------------------------------------------------------------------------------------------
# Textures, drawn here pixel by pixel. A material multiplies its colour by its texture, so they
# are white where the colour shows in full and grey where it darkens.

class Png:
    """An 8-bit RGBA picture, rows top to bottom."""

    def __init__(self, width, height, pixel):
        self.width = width
        self.height = height
        self.rows = [bytes(channel for x in range(width) for channel in pixel(x, y)) for y in range(height)]

    def raw(self):
        return b"".join(b"\0" + row for row in self.rows)

    def header(self):
        return struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)

    def data(self):
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", self.header()) + chunk(b"IDAT", zlib.compress(self.raw(), 9)) +
                chunk(b"IEND", b""))


def same_png(path, picture):
    """The file holds these pixels, however its zlib packed them."""
    data = path.read_bytes()
    pos, header, packed = 8, None, b""
    while pos + 8 <= len(data):
        size, = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            packed += body
    try:
        return header == picture.header() and zlib.decompress(packed) == picture.raw()
    except zlib.error:
        return False


def smooth_step(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def track_texture():
    """One track tile: u across the 4 m, v along the 25 m toward the finish (rows top to bottom
    are v from 1 down to 0). Ten light chevrons pointing to the finish on a slightly darker
    surface with fine grain, so the scrolling shows even between chevrons."""
    width, height = 64, 64 * TRACK_CHEVRONS_PER_TILE
    period = height // TRACK_CHEVRONS_PER_TILE
    grain = random.Random(7)
    noise = [grain.uniform(-1, 1) for _ in range(width * 16)]

    def pixel(x, y):
        u = (x + 0.5) / width - 0.5          # -0.5 .. 0.5 across
        v = ((height - 1 - y) % period + 0.5) / period  # 0 .. 1 along one chevron, toward the finish
        # A V whose tip points to the finish: its centre line at v = 0.75 - 0.9 |u|.
        distance = v - (0.75 - 0.9 * abs(u))
        chevron = 1 - smooth_step(0.08, 0.12, abs(distance)) if abs(u) < 0.36 else 0
        level = 0.80 + 0.04 * noise[(y % 16) * width + x] + 0.2 * chevron
        value = max(0, min(255, int(round(255 * min(1.0, level)))))
        return (value, value, value, 255)

    return Png(width, height, pixel)


def star_texture():
    """A five-pointed star, white on clear with a soft edge: the UI tints it (earned or not)."""
    size = 96
    points = []
    for i in range(10):
        angle = math.pi / 2 + i * math.pi / 5
        radius = 0.48 if i % 2 == 0 else 0.2
        points.append((0.5 + radius * math.cos(angle), 0.5 - radius * math.sin(angle)))

    def inside(x, y):
        crossings = 0
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                crossings += 1
        return crossings % 2 == 1

    def pixel(x, y):
        # Four samples a pixel: the edge is smooth at any size the UI draws it.
        cover = sum(inside((x + dx) / size, (y + dy) / size) for dx in (0.25, 0.75) for dy in (0.25, 0.75)) / 4
        return (255, 255, 255, int(round(255 * cover)))

    return Png(size, size, pixel)


# ---------------------------------------------------------------------------------------------
# Templates.

def pickup_template():
    """Five models in kind order (chicken, steak, popcorn, small bomb, big bomb), each with an
    animator taking "Cooked"; the trigger on the root, with the PickupsItem."""
    f = File()
    root = f.obj("Pickup", layer=PICKUPS_LAYER, components=[
        f.comp("BoxCollider", {"center": [0, 0.7, 0], "size": [1.0, 1.4, 0.9], "isTrigger": True}),
        f.comp("PickupsItem", {"pickupsType": 0, "ckickenClip": "sounds/cook_chicken.wav",
                               "steakClip": "sounds/cook_steak.wav", "popcornClip": "sounds/cook_popcorn.wav"}),
    ])

    def model(name, controller, effect, kind, extra=None):
        return f.obj(name, root, layer=PICKUPS_LAYER, components=[animator(f, controller), effect,
                                                                  f.comp("PickupReport", {"kind": kind})] + (extra or []))

    def steam(m, height):
        """Cooked food steams: soft wisps rising from it, off until the flame has cooked it."""
        f.obj("Steam", m, pos=(0, height, 0), active=False, components=[particles(f, "steam", STEAM, 14, 1.4)])

    def sparks():
        # The moment of cooking: a few hot sparks, the steam goes on after them.
        return particles(f, "burst", "#ffc078", 8, 0.5, play=False)

    def flight():
        # Cooked, it flies off the track into the food counter.
        return [f.comp("CookedFlight", {"duration": 0.55, "arcHeight": 0.3, "counterDepth": 9})]

    # Chicken: a drumstick, meat on a bone.
    m = model("Chicken", "PickupChicken", sparks(), 0, extra=flight())
    steam(m, 0.8)
    part(f, "Meat", m, "sphere", "#f7c6a3", pos=(0, 0.5, 0), scale=(0.85, 0.7, 0.7))
    part(f, "Bone", m, "cylinder", "#fbf6ea", pos=(0.42, 0.78, 0), rot=(0, 0, -50), scale=(0.13, 0.22, 0.13))
    part(f, "Knob", m, "sphere", "#fbf6ea", pos=(0.62, 0.95, 0), scale=(0.24, 0.24, 0.24))

    # Steak: a flat red slab with a rim of fat; grill marks appear when seared.
    m = model("Steak", "PickupSteak", sparks(), 1, extra=flight())
    steam(m, 0.5)
    part(f, "Meat", m, "sphere", "#d63a3f", pos=(0, 0.32, 0), rot=(0, 15, 0), scale=(1.0, 0.32, 0.72))
    part(f, "Fat", m, "sphere", "#fbe9dd", pos=(-0.08, 0.33, 0.3), rot=(0, 15, 0), scale=(0.9, 0.24, 0.2))
    part(f, "Marks", m, "box", "#2b1a10", pos=(0, 0.49, 0), rot=(0, 60, 0), scale=(0.08, 0.02, 0.6), active=False)
    # The T of the bone, white on red from above, as the camera sees it.
    part(f, "BoneBar", m, "box", "#fbf6ea", pos=(0.05, 0.47, 0), rot=(0, 15, 0), scale=(0.7, 0.06, 0.1))
    part(f, "BoneStem", m, "box", "#fbf6ea", pos=(0.1, 0.47, -0.16), rot=(0, 15, 0), scale=(0.1, 0.06, 0.34))

    # Popcorn: a red bucket topped with kernels that pop white.
    m = model("Popcorn", "PickupPopcorn", particles(f, "burst", "#fffbea", 16, 0.6, play=False), 2, extra=flight())
    steam(m, 0.9)
    part(f, "Bucket", m, "cylinder", "#e03131", pos=(0, 0.35, 0), scale=(0.62, 0.35, 0.62))
    for i, y in enumerate((0.2, 0.42)):
        part(f, "Stripe%d" % (i + 1), m, "cylinder", "#ffffff", pos=(0, y, 0), scale=(0.63, 0.06, 0.63), shadow=False)
    part(f, "Kernels", m, "sphere", "#f2c14e", pos=(0, 0.72, 0), scale=(0.62, 0.3, 0.62))
    part(f, "Puff", m, "sphere", "#f2c14e", pos=(0.1, 0.78, -0.05), scale=(0.3, 0.3, 0.3))

    def bomb_model(name, controller, effect, kind, size):
        """A bomb announces itself while the lighter is close (a pulsing ring on the track and a
        beep) and goes off with a blast that fills the moment: a bigger fireball, a flash and the
        boom."""
        warning = f.new_id()
        m = model(name, controller, effect, kind, extra=[f.comp("BombWarning", {"warning": ref(warning),
                                                                                 "reach": BOMB_WARNING_REACH})])
        f.obj("Warning", m, oid=warning, active=False, components=[
            animator(f, "BombRing"),
            f.comp("AudioSource", {"clip": "sounds/bomb_warning.wav", "volume": 1})])
        part(f, "Ring", warning, "cylinder", [1.6, 0.15, 0.1, 0.9], pos=(0, 0.06, 0), scale=(1.1, 0.02, 1.1),
             shadow=False)
        blast = f.obj("Blast", m, pos=(0, 0.5, 0), active=False, components=[
            particles(f, "explosion", "#ff6a00", 260, 1.4),
            f.comp("AudioSource", {"clip": "sounds/boom.wav", "volume": 1})])
        f.obj("Smoke", blast, pos=(0, 0.6, 0), components=[particles(f, "steam", [0.2, 0.18, 0.17, 1], 30, 1.8)])
        f.obj("Debris", blast, components=[particles(f, "burst", "#2b2b2b", 24, 1.0)])
        flash = f.obj("Flash", blast, scale=(2.6 * size, 2.0 * size, 2.6 * size))
        part(f, "Fireball", flash, "sphere", [2.2, 0.6, 0.08, 0.75], shadow=False)
        part(f, "Core", flash, "sphere", [2.4, 2.0, 0.7, 0.9], scale=(0.55, 0.55, 0.55), shadow=False)
        return m

    # Small bomb: a black ball with a red band and a lit fuse.
    m = bomb_model("SmallBomb", "PickupSmallBomb", particles(f, "explosion", "#ff8c1a", 110, 0.9, play=False), 3, 1.0)
    body = f.obj("Body", m)
    part(f, "Shell", body, "sphere", "#1f1f24", pos=(0, 0.4, 0), scale=(0.75, 0.75, 0.75))
    part(f, "Band", body, "cylinder", "#e03131", pos=(0, 0.4, 0), scale=(0.77, 0.05, 0.77))
    part(f, "Fuse", body, "cylinder", "#d9b26f", pos=(0, 0.85, 0), scale=(0.06, 0.1, 0.06))
    part(f, "Spark", body, "sphere", "#ffd43b", pos=(0, 1.0, 0), scale=(0.16, 0.16, 0.16), shadow=False)

    # Big bomb: larger, dark red, with a skull facing the player.
    m = bomb_model("BigBomb", "PickupBigBomb", particles(f, "explosion", "#ff5a1a", 160, 1.1, play=False), 4, 1.3)
    body = f.obj("Body", m)
    part(f, "Shell", body, "sphere", "#3b0d0d", pos=(0, 0.55, 0), scale=(1.1, 1.1, 1.1))
    part(f, "Skull", body, "sphere", "#f8f9fa", pos=(0, 0.66, -0.47), scale=(0.4, 0.38, 0.2))
    for side, x in (("L", -0.08), ("R", 0.08)):
        part(f, "Socket" + side, body, "sphere", "#1f1f24", pos=(x, 0.69, -0.56), scale=(0.11, 0.12, 0.05),
             shadow=False)
    part(f, "Jaw", body, "box", "#f8f9fa", pos=(0, 0.5, -0.5), scale=(0.2, 0.1, 0.08), shadow=False)
    part(f, "Fuse", body, "cylinder", "#d9b26f", pos=(0, 1.17, 0), scale=(0.07, 0.12, 0.07))
    part(f, "Spark", body, "sphere", "#ff922b", pos=(0, 1.35, 0), scale=(0.24, 0.24, 0.24), shadow=False)
    return f


def enemy_template(kind):
    """A water enemy standing in the lane, its face toward its local -z, the way the lighter
    comes. Its collider stays where it stands; only the body lunges. The torch gate in front of
    it carries it off the lane when lit."""
    f = File()
    if kind == "WaterDrop":
        collider = f.comp("BoxCollider", {"center": [0, 0.8, 0], "size": [1.1, 1.6, 1.1]})
        root = f.obj("WaterDrop", layer=ENEMY_LAYER, components=[collider, animator(f, "EnemyDrop")])
        body = f.obj("Model", root, layer=ENEMY_LAYER)
        part(f, "Drop", body, "sphere", "#339af0", pos=(0, 0.55, 0), scale=(1.0, 1.0, 1.0))
        part(f, "Tip", body, "cone", "#339af0", pos=(0, 1.25, 0), scale=(0.7, 0.75, 0.7))
        part(f, "Shine", body, "sphere", "#d0ebff", pos=(0.22, 0.85, -0.3), scale=(0.16, 0.22, 0.1), shadow=False)
    else:
        collider = f.comp("BoxCollider", {"center": [0, 0.6, 0], "size": [1.2, 1.2, 1.2]})
        root = f.obj("IceCube", layer=ENEMY_LAYER, components=[collider, animator(f, "EnemyCube")])
        body = f.obj("Model", root, layer=ENEMY_LAYER)
        part(f, "Cube", body, "box", "#a5d8ff", pos=(0, 0.6, 0), rot=(0, 8, 0), scale=(1.1, 1.1, 1.1))
        part(f, "Shine", body, "box", "#e7f5ff", pos=(0.3, 0.95, -0.56), scale=(0.25, 0.12, 0.02), shadow=False)
    eye_y = 0.7
    for side, x in (("L", -0.22), ("R", 0.22)):
        part(f, "Eye" + side, body, "sphere", "#ffffff", pos=(x, eye_y, -0.46), scale=(0.24, 0.26, 0.12), shadow=False)
        part(f, "Pupil" + side, body, "sphere", "#1c1c1c", pos=(x, eye_y - 0.02, -0.52), scale=(0.11, 0.13, 0.06),
             shadow=False)
    part(f, "Brow", body, "box", "#1c1c1c", pos=(0, eye_y + 0.2, -0.5), rot=(0, 0, 0), scale=(0.55, 0.06, 0.04),
         shadow=False)
    # Shown by the torch gate as it drives the enemy off the lane: a squeak and a splash.
    f.obj("Flee", root, pos=(0, 1.0, 0), active=False, components=[
        particles(f, "burst", "#74c0fc", 18, 0.7),
        f.comp("AudioSource", {"clip": "sounds/enemy_flee.wav", "volume": 1})])
    return f


def torch_gate(f, parent, name, z, enemy_kind, clearance_before):
    """A sensor across the lane with its enemy in the lane GATE_ENEMY_DISTANCE behind it:
    entered with the flame burning, its torches catch fire, the pad lights up and the enemy is
    driven off the lane; entered with the flame out, the enemy stays and breaks the lighter.
    Nothing spans the lane overhead: the camera, behind and above the lighter, would lose the
    lighter behind it."""
    root = f.obj(name, parent, pos=(0, 0, z), layer=SENSOR_LAYER, components=[
        f.comp("BoxCollider", {"center": [0, 1.5, 0], "size": [4.4, 3, 0.8], "isTrigger": True}),
        animator(f, "Sensor"),
        f.comp("LaneGate", {"clearanceBefore": clearance_before, "clearanceAfter": GATE_CLEARANCE_AFTER,
                            "searchRange": GATE_SEARCH_RANGE}),
    ])
    for side, x in (("L", -2.5), ("R", 2.5)):
        torch = f.obj("Torch" + side, root, pos=(x, 0, 0))
        part(f, "Foot", torch, "cylinder", "#495057", pos=(0, 0.1, 0), scale=(0.5, 0.1, 0.5))
        part(f, "Pole", torch, "cylinder", "#8d5b3a", pos=(0, 1.1, 0), scale=(0.18, 1.0, 0.18))
        part(f, "Basket", torch, "cone", "#343a40", pos=(0, 2.35, 0), rot=(180, 0, 0), scale=(0.6, 0.35, 0.6))
        part(f, "Coals", torch, "sphere", "#5c2a12", pos=(0, 2.5, 0), scale=(0.5, 0.14, 0.5), shadow=False)
        fire_parts = [particles(f, "flame", "#ff922b", 40, 0.55)]
        if side == "L":
            fire_parts.append(f.comp("AudioSource", {"clip": "sounds/gate_lit.wav", "volume": 1}))
        fire = f.obj("Fire", torch, pos=(0, 2.55, 0), active=False, components=fire_parts)
        part(f, "Glow", fire, "cone", FLAME_GLOW, pos=(0, 0.4, 0), scale=(0.5, 0.8, 0.5), shadow=False)
        part(f, "Core", fire, "cone", FLAME_CORE, pos=(0, 0.28, 0), scale=(0.26, 0.5, 0.26), shadow=False)
    # The pad across the lane: dull until the flame passes, then bright gold.
    part(f, "Pad", root, "box", "#868e96", pos=(0, 0.025, 0), scale=(TRACK_WIDTH - 0.2, 0.03, 1.0), shadow=False)
    for side, x in (("L", -1.0), ("R", 1.0)):
        part(f, "Mark" + side, root, "box", "#495057", pos=(x, 0.045, 0), rot=(0, 45, 0), scale=(0.45, 0.02, 0.45),
             shadow=False)
    f.obj("Sparks", root, pos=(0, 0.4, 0), active=False, components=[particles(f, "burst", "#ffd43b", 50, 0.8)])
    f.instance(enemy_kind, name="Enemy", parent=root, pos=(0, 0, GATE_ENEMY_DISTANCE))
    return root


def decor_template(kind):
    """Scenery beside the track: no colliders, nothing reacts to it."""
    f = File()
    root = f.obj(kind)
    if kind == "Tree":
        part(f, "Trunk", root, "cylinder", "#7f5539", pos=(0, 0.9, 0), scale=(0.35, 0.9, 0.35))
        part(f, "Crown", root, "sphere", "#40916c", pos=(0, 2.4, 0), scale=(1.9, 1.7, 1.9))
        part(f, "Top", root, "sphere", "#52b788", pos=(0.2, 3.2, -0.1), scale=(1.1, 1.0, 1.1))
    elif kind == "Bush":
        part(f, "Leaves", root, "sphere", "#2d6a4f", pos=(0, 0.45, 0), scale=(1.4, 0.9, 1.2))
        part(f, "Berry", root, "sphere", "#e63946", pos=(0.35, 0.75, -0.45), scale=(0.18, 0.18, 0.18))
    elif kind == "Crate":
        part(f, "Box", root, "box", "#b08968", pos=(0, 0.5, 0), scale=(1, 1, 1))
        part(f, "Lid", root, "box", "#7f5539", pos=(0, 1.02, 0), scale=(1.05, 0.06, 1.05))
    elif kind == "Stall":
        part(f, "Counter", root, "box", "#ddb892", pos=(0, 0.5, 0), scale=(2.2, 1, 1.2))
        for side, x in (("L", -1.0), ("R", 1.0)):
            part(f, "Post" + side, root, "cylinder", "#7f5539", pos=(x, 1.5, 0.5), scale=(0.1, 1.0, 0.1))
        part(f, "Awning", root, "box", "#e76f51", pos=(0, 2.5, 0.1), rot=(-15, 0, 0), scale=(2.5, 0.1, 1.6))
        part(f, "Fruit", root, "sphere", "#f4a261", pos=(-0.4, 1.15, -0.2), scale=(0.35, 0.3, 0.35))
        part(f, "Greens", root, "sphere", "#90be6d", pos=(0.45, 1.15, -0.2), scale=(0.4, 0.3, 0.4))
    elif kind == "Lantern":
        part(f, "Pole", root, "cylinder", "#495057", pos=(0, 1.4, 0), scale=(0.1, 1.4, 0.1))
        part(f, "Lamp", root, "sphere", LAMP_GLOW, pos=(0, 2.95, 0), scale=(0.55, 0.65, 0.55), shadow=False)
        part(f, "Hat", root, "cone", "#212529", pos=(0, 3.4, 0), scale=(0.7, 0.35, 0.7))
    elif kind == "Cactus":
        part(f, "Stem", root, "capsule", "#2a9d8f", pos=(0, 1.3, 0), scale=(0.55, 0.65, 0.55))
        part(f, "ArmL", root, "capsule", "#2a9d8f", pos=(-0.55, 1.5, 0), rot=(0, 0, 35), scale=(0.3, 0.3, 0.3))
        part(f, "ArmR", root, "capsule", "#2a9d8f", pos=(0.5, 1.2, 0), rot=(0, 0, -35), scale=(0.28, 0.28, 0.28))
        part(f, "Flower", root, "sphere", "#ff70a6", pos=(0, 2.65, 0), scale=(0.22, 0.16, 0.22))
    elif kind == "Rock":
        part(f, "Big", root, "sphere", "#6c757d", pos=(0, 0.4, 0), rot=(0, 20, 10), scale=(1.6, 0.9, 1.3))
        part(f, "Small", root, "sphere", "#868e96", pos=(0.9, 0.25, -0.3), scale=(0.6, 0.5, 0.6))
    elif kind == "LavaPool":
        lava = f.obj("Lava", root, pos=(0, 0.02, 0), scale=(3.2, 0.04, 2.4),
                     components=[f.comp("MeshRenderer", {"mesh": "box", "color": "#ff6d00", "texture": "checker",
                                                         "castShadow": False}),
                                 f.comp("TextureAnimation", {"animationSpeed": [0.05, 0.12]})])
        del lava
        part(f, "Rim", root, "box", "#3d2b2b", pos=(0, 0.01, 0), scale=(3.6, 0.03, 2.8))
    else:
        raise ValueError("unknown decor " + kind)
    return f




# ---------------------------------------------------------------------------------------------
# A level.

def lighter_flame(f, fire):
    """The lighter's flame in layers, soft ones over a white-hot core, each flickering on its
    own (animators/Flame.json), inside the stream of flame particles; a wide, faint halo of
    big slow particles around it is the glow."""
    f.obj("Halo", fire, pos=(0, 0.05, 0), scale=(2.4, 2.4, 2.4),
          components=[particles(f, "flame", [1.0, 0.45, 0.1, 0.4], 12, 0.55)])
    part(f, "Outer", fire, "sphere", FLAME_OUTER, pos=(0, 0.3, 0), scale=(0.34, 0.64, 0.34), shadow=False)
    part(f, "Glow", fire, "sphere", FLAME_GLOW, pos=(0, 0.25, 0), scale=(0.24, 0.48, 0.24), shadow=False)
    part(f, "Core", fire, "sphere", FLAME_CORE, pos=(0, 0.17, 0), scale=(0.12, 0.26, 0.12), shadow=False)
    f.obj("Sparks", fire, pos=(0, 0.2, 0), scale=(0.7, 0.7, 0.7),
          components=[particles(f, "flame", [1.0, 0.95, 0.7, 1.0], 40, 0.22)])


def chef_camera_position(point, pitch_degrees, distance):
    pitch = math.radians(pitch_degrees)
    return (point[0], point[1] + distance * math.sin(pitch), point[2] - distance * math.cos(pitch))


def level_scene(level):
    f = File()
    length = float(level["length"])
    finish_z = length
    table_z = finish_z + CHEF_TABLE_DISTANCE
    cam = level["camera"]
    rng = random.Random(1000 + level["number"])

    # --- Track and surroundings ---
    # Whole tiles from before the start to at least TRACK_AFTER_FINISH past the finish.
    tiles = math.ceil((TRACK_BEFORE_START + length + TRACK_AFTER_FINISH) / TRACK_TILE)
    track_length = tiles * TRACK_TILE
    track_center = -TRACK_BEFORE_START + track_length / 2
    # In tiles: ray casts against one very long box land centimetres off its top.
    track = f.obj("Track")
    for i in range(tiles):
        f.obj("Tile%d" % (i + 1), track, pos=(0, -0.5, -TRACK_BEFORE_START + (i + 0.5) * TRACK_TILE),
              scale=(TRACK_WIDTH, 1, TRACK_TILE + 0.02), layer=GROUND_LAYER,
              components=[f.comp("BoxCollider", {"size": [1, 1, 1]}),
                          mesh(f, "box", level["track"], texture=TRACK_TEXTURE, shadow=False),
                          f.comp("TextureAnimation", {"animationSpeed": [0, TRACK_SCROLL]})])
    f.obj("Field", pos=(0, -0.56, track_center), scale=(70, 1, track_length + 60),
          components=[mesh(f, "box", level["field"], shadow=False)])
    markings = f.obj("Markings")
    for side, x in (("L", -TRACK_WIDTH / 2), ("R", TRACK_WIDTH / 2)):
        part(f, "Edge" + side, markings, "box", level["edge"], pos=(x, 0.03, track_center),
             scale=(0.3, 0.1, track_length), shadow=False)
    part(f, "StartLine", markings, "box", "#ffffff", pos=(0, 0.01, 0), scale=(TRACK_WIDTH, 0.02, 0.5), shadow=False)

    sun = level["sun"]
    f.obj("Sun", rot=sun["rotation"], components=[f.comp("Light", {
        "color": sun["color"], "intensity": sun["intensity"], "ambientColor": sun["ambient"]})])

    # --- Finish ---
    finish_line = f.obj("FinishLine", pos=(0, 0, finish_z))
    for side, x in (("L", -2.5), ("R", 2.5)):
        part(f, "Post" + side, finish_line, "cylinder", "#f8f9fa", pos=(x, 1.7, 0), scale=(0.18, 1.7, 0.18))
    f.obj("Banner", finish_line, pos=(0, 3.3, 0), scale=(5.2, 0.8, 0.12),
          components=[f.comp("MeshRenderer", {"mesh": "box", "color": "#ffffff", "texture": "checker"})])
    f.obj("Flagstrip", finish_line, pos=(0, 0.015, 0), scale=(TRACK_WIDTH, 0.03, 1.2),
          components=[f.comp("MeshRenderer", {"mesh": "box", "color": "#ffffff", "texture": "checker",
                                              "castShadow": False})])
    f.obj("FinishArea", pos=(0, 1.5, finish_z), layer=DESTINATION_LAYER,
          components=[f.comp("BoxCollider", {"size": [6, 3, 2], "isTrigger": True})])

    # --- Lighter ---
    lighter = f.new_id()
    model = f.new_id()
    flame = f.new_id()
    looks = []
    broken = None
    lighter_comp = f.comp("PlayerController", {}, with_id=True)
    lighter_comp_id = lighter_comp["id"]
    f.obj("Lighter", pos=(0, 0, 0), layer=PLAYER_LAYER, tag="Player", oid=lighter, components=[
        f.comp("BoxCollider", {"center": [0, 0.75, 0], "size": [0.7, 1.5, 0.5], "isTrigger": True}),
        f.comp("RigidBody", {"isKinematic": True, "useGravity": False}),
        animator(f, "Lighter"),
        lighter_comp,
    ])
    f.obj("Model", lighter, layer=PLAYER_LAYER, oid=model)
    # A lighter at a glance: a coloured body with rounded sides, a steel chimney with its holes,
    # the striker wheel and the thumb lever beside it; the flame comes out of the chimney.
    for name, body, shade in (("LookRed", "#e03131", "#a61e1e"), ("LookBlue", "#1c7ed6", "#135ca3"),
                              ("LookLime", "#74b816", "#4f7f0e")):
        look = f.obj(name, model, layer=PLAYER_LAYER)
        part(f, "Body", look, "box", body, pos=(0, 0.5, 0), scale=(0.62, 1.0, 0.34))
        for side, x in (("L", -0.31), ("R", 0.31)):
            part(f, "Side" + side, look, "cylinder", body, pos=(x, 0.5, 0), scale=(0.17, 0.5, 0.34))
        part(f, "Base", look, "box", shade, pos=(0, 0.04, 0), scale=(0.8, 0.08, 0.36))
        part(f, "Shine", look, "box", "#ffffff", pos=(-0.18, 0.55, -0.175), scale=(0.07, 0.7, 0.01), shadow=False)
        part(f, "Collar", look, "box", "#adb5bd", pos=(0, 1.03, 0), scale=(0.8, 0.06, 0.38))
        part(f, "Chimney", look, "box", "#dee2e6", pos=(-0.12, 1.27, 0), scale=(0.5, 0.42, 0.34))
        for row, y in enumerate((1.18, 1.36)):
            for col, x in enumerate((-0.28, -0.12, 0.04)):
                part(f, "Hole%d%d" % (row, col), look, "box", "#343a40", pos=(x, y, -0.172), scale=(0.07, 0.07, 0.01),
                     shadow=False)
        part(f, "Wheel", look, "cylinder", "#495057", pos=(0.26, 1.24, 0), rot=(0, 0, 90), scale=(0.24, 0.09, 0.24))
        part(f, "WheelRim", look, "cylinder", "#868e96", pos=(0.26, 1.24, 0), rot=(0, 0, 90), scale=(0.25, 0.05, 0.25),
             shadow=False)
        part(f, "Lever", look, "box", "#212529", pos=(0.24, 1.09, 0), scale=(0.2, 0.07, 0.3))
        looks.append(look)
    broken = f.obj("Broken", model, layer=PLAYER_LAYER, active=False,
                   components=[particles(f, "burst", "#495057", 25, 1.2),
                               f.comp("AudioSource", {"clip": "sounds/lighter_break.wav", "volume": 1}),
                               f.comp("ImpactFeedback", {"shakeDuration": 0.5, "shakeMagnitude": 0.35,
                                                          "slowMotionDuration": 1.2, "slowMotionScale": 0.3})])
    part(f, "Body", broken, "box", "#3b3030", pos=(0.35, 0.2, 0), rot=(0, 20, 80), scale=(0.62, 1.0, 0.34))
    part(f, "Chimney", broken, "box", "#868e96", pos=(-0.5, 0.15, 0.3), rot=(25, 40, 10), scale=(0.5, 0.42, 0.34))
    part(f, "Wheel", broken, "cylinder", "#495057", pos=(-0.2, 0.07, -0.4), scale=(0.24, 0.09, 0.24))
    f.obj("Smoke", broken, pos=(0, 0.4, 0), components=[particles(f, "steam", "#5c5c5c", 12, 1.6)])
    # When an enemy breaks it: the water splashes over it and the flame dies with a hiss.
    doused = f.obj("Doused", model, pos=(0, 1.2, 0), active=False, components=[
        particles(f, "burst", "#74c0fc", 46, 0.9),
        f.comp("AudioSource", {"clip": "sounds/doused.wav", "volume": 1})])
    f.obj("Spray", doused, pos=(0, 0.2, 0), components=[particles(f, "burst", "#d0ebff", 24, 0.6)])
    f.obj("Hiss", doused, pos=(0, 0.3, 0), components=[particles(f, "steam", [0.92, 0.95, 1.0, 0.9], 26, 1.3)])
    # Larger than life, so a phone shows at a glance whether it burns.
    f.obj("Flame", model, pos=(-0.12, 1.48, 0), scale=(1.7, 1.7, 1.7), layer=PLAYER_LAYER, oid=flame,
          components=[f.comp("Animator", {"controller": "Flame"})])
    # The burning roar loops while the fire is shown; the strike plays each time it catches.
    fire = f.obj("Fire", flame, layer=PLAYER_LAYER, active=False,
                 components=[particles(f, "flame", "#ff922b", 70, 0.38),
                             f.comp("AudioSource", {"clip": "sounds/flame_loop.wav", "loop": True, "volume": 1})])
    f.obj("Strike", fire, layer=PLAYER_LAYER, components=[
        f.comp("AudioSource", {"clip": "sounds/flame_ignite.wav", "volume": 1})])
    lighter_flame(f, fire)
    # A wisp and a soft puff when the flame goes out.
    f.obj("Smoke", flame, layer=PLAYER_LAYER, active=False, components=[
        particles(f, "steam", "#9a9a9a", 16, 0.9),
        f.comp("AudioSource", {"clip": "sounds/flame_out.wav", "volume": 1})])
    lighter_comp["fields"] = {
        "finishLine": ref(finish_line),
        "defaultSpeed": level["speed"][0],
        "additonalSpeed": level["speed"][1],
        "flameAnim": ref(flame),
        "brokenPlayerVFX": ref(broken),
        "dousedVFX": ref(doused),
        "vfxs": [ref(look) for look in looks],
    }

    # --- Main camera ---
    offset = cam["offset"]
    f.obj("Main Camera", tag="MainCamera", pos=offset, rot=(cam["pitch"], 0, 0), components=[
        f.comp("Camera", {"fieldOfView": cam["fov"], "nearClip": 0.3, "farClip": 400, "backgroundColor": level["sky"]}),
        f.comp("TargetFollower", {
            "followTarget": ref(lighter), "lookTarget": ref(lighter),
            "follow": True, "followSmoothness": cam["smooth"], "followOffset": list(offset),
            # The track is straight: no sideways drift, and the camera never backs up.
            "followX": 3, "followY": 0, "followZ": 1,
            "lookAtTarget": False, "lookSmoothness": 0.9, "lookOffset": [0, 0.5, 6]}),
    ])

    # --- Pickups, enemies, torch gates, scenery ---
    gap_min, gap_max = level["gaps"]
    template_pickup = f.comp("PickupsController", {
        "pickupPrefab": "Pickup", "finishLine": ref(finish_line), "pickupsHeights": 0,
        "pickupMinimumGap": gap_min, "pickupsMaximumGap": gap_max})
    f.obj("Pickups", components=[template_pickup])

    # As many gates as the band may ask for, evenly spaced until CoursePlan moves them.
    course = COURSES[level["number"]]
    gates = f.obj("Sensors")
    gate_count = course["gates"][1]
    gate_objects = []
    for i in range(gate_count):
        z = GATE_FIRST_Z + (i + 0.5) * (length - GATE_END_MARGIN - GATE_FIRST_Z) / gate_count
        gate_objects.append(torch_gate(f, gates, "TorchGate %d" % (i + 1), z, "WaterDrop" if i % 3 != 2 else "IceCube",
                                       level["gate_room"]))
    plan = f.comp("CoursePlan", {
        "runner": ref(lighter_comp_id), "finishLine": ref(finish_line), "gates": [ref(g) for g in gate_objects],
        "foodMin": course["food"][0], "foodMax": course["food"][1],
        "bombMin": course["bombs"][0], "bombMax": course["bombs"][1],
        "gateMin": course["gates"][0], "gateMax": course["gates"][1],
        "gap": course["gap"], "gateFirstZ": GATE_FIRST_Z, "gateEndMargin": GATE_END_MARGIN,
        "gateClearance": GATE_CLEARANCE, "gateApproach": GATE_APPROACH, "warningReach": course["warning"],
        "enemyOffset": GATE_ENEMY_DISTANCE, "roundSpeedFactor": ROUND_SPEED_FACTOR,
        "roundDensityFactor": ROUND_DENSITY_FACTOR, "roundCap": ROUND_CAP}, with_id=True)
    f.obj("Course", components=[plan])
    template_pickup["fields"]["course"] = ref(plan["id"])
    scenery = f.obj("Scenery")
    z = -4.0
    index = 0
    while z < table_z + 12:
        for side in (-1, 1):
            kind = level["decor"][index % len(level["decor"])]
            index += 1
            x = side * rng.uniform(6.0, 9.5)
            f.instance(kind, parent=scenery, pos=(x, 0, z + rng.uniform(-2, 2)), rot=(0, rng.randrange(0, 360, 15), 0))
        z += rng.uniform(10, 15)

    # --- Chef's table ---
    table = f.obj("ChefTable", pos=(0, 0, table_z))
    part(f, "Top", table, "box", "#9c6644", pos=(0, 1.0, 0), scale=(4.2, 0.2, 2.2))
    f.obj("Cloth", table, pos=(0, 1.13, 0), scale=(4.3, 0.06, 2.3),
          components=[f.comp("MeshRenderer", {"mesh": "box", "color": "#ff8787", "texture": "checker"})])
    for name, x, zz in (("LegFL", -1.8, -0.9), ("LegFR", 1.8, -0.9), ("LegBL", -1.8, 0.9), ("LegBR", 1.8, 0.9)):
        part(f, name, table, "cylinder", "#7f5539", pos=(x, 0.45, zz), scale=(0.15, 0.45, 0.15))
    part(f, "Rug", table, "box", "#d9a066", pos=(0, 0.01, 0.5), scale=(7, 0.02, 5), shadow=False)
    bowl_point = f.obj("BowlPoint", pos=(0, TABLE_TOP, table_z))
    # The bowl holds what was cooked: one piece per cooked item, filled after the run (ChefBowl).
    bowl = f.new_id()
    bowl_sound = f.comp("AudioSource", {"clip": "sounds/bowl_land.wav", "volume": 1}, with_id=True)
    bowl_fill = f.comp("ChefBowl", {})
    f.obj("Bowl", pos=(0, TABLE_TOP, table_z), oid=bowl, components=[bowl_fill, bowl_sound])
    part(f, "Dish", bowl, "sphere", "#f8f9fa", pos=(0, 0.28, 0), scale=(1.5, 0.56, 1.5))
    part(f, "Rim", bowl, "cylinder", "#74c0fc", pos=(0, 0.5, 0), scale=(1.46, 0.03, 1.46))
    broth = part(f, "Broth", bowl, "cylinder", "#e9c46a", pos=(0, 0.5, 0), scale=(1.3, 0.02, 1.3), shadow=False)
    broth_steam = f.obj("Steam", bowl, pos=(0, 0.8, 0), components=[particles(f, "steam", STEAM, 10, 1.6)])
    slots = [(-0.35, -0.2), (0.3, -0.25), (0.0, 0.3), (-0.4, 0.25), (0.42, 0.2), (0.05, -0.45), (-0.05, 0.0),
             (0.3, 0.45), (-0.25, -0.5), (0.5, -0.05), (-0.55, -0.0)]
    pieces = {"chicken": [], "steak": [], "popcorn": []}
    for i, (x, zz) in enumerate(slots):
        kind = ("chicken", "steak", "popcorn")[i % 3]
        piece = f.obj("%s%d" % (kind.capitalize(), len(pieces[kind]) + 1), bowl, pos=(x, 0.55, zz),
                      rot=(0, (i * 47) % 360, 0), active=False)
        if kind == "chicken":
            part(f, "Meat", piece, "sphere", "#c0702a", scale=(0.34, 0.26, 0.28))
            part(f, "Bone", piece, "cylinder", "#fbf6ea", pos=(0.2, 0.08, 0), rot=(0, 0, -60), scale=(0.06, 0.1, 0.06))
        elif kind == "steak":
            part(f, "Meat", piece, "sphere", "#6b3418", scale=(0.42, 0.12, 0.3))
            part(f, "Mark", piece, "box", "#2b1a10", pos=(0, 0.06, 0), rot=(0, 45, 0), scale=(0.05, 0.02, 0.3))
        else:
            for j, (px, pz) in enumerate(((0, 0), (0.1, 0.08), (-0.09, 0.07))):
                part(f, "Kernel%d" % (j + 1), piece, "sphere", "#fffbea", pos=(px, 0.02 * j, pz), scale=(0.16, 0.14, 0.16))
        pieces[kind].append(piece)
    holder = f.obj("SpiceBottles", pos=(0.85, TABLE_TOP + 1.25, table_z - 0.1))
    for spice in level["spices"]:
        glass, cap = SPICES[spice]
        bottle = f.obj(spice, holder, components=[animator(f, "SpiceBottle")])
        body = f.obj("Body", bottle)
        part(f, "Glass", body, "cylinder", glass, scale=(0.3, 0.36, 0.3))
        part(f, "Label", body, "cylinder", "#fff9db", scale=(0.31, 0.13, 0.31))
        part(f, "Cap", body, "cylinder", cap, pos=(0, 0.42, 0), scale=(0.31, 0.07, 0.31))
        f.obj("Dust", body, pos=(0, 0.55, 0), active=False, components=[particles(f, "burst", glass, 30, 0.5)])

    # The chef carries the finishing sequence: the bite event of its animator calls
    # BiteComplete on a component of the same object.
    chef = f.new_id()
    finishing = f.comp("FinishingManager", {}, with_id=True)
    chef_anim = animator(f, "Chef", with_id=True)
    f.obj("Chef", pos=(0, 0, table_z + 1.7), oid=chef, components=[chef_anim, finishing])
    rig = f.obj("Rig", chef)
    part(f, "Body", rig, "capsule", "#f8f9fa", pos=(0, 1.1, 0), scale=(0.95, 0.75, 0.75))
    part(f, "Apron", rig, "box", "#4dabf7", pos=(0, 0.95, -0.34), scale=(0.7, 0.9, 0.06))
    for side, x in (("L", -0.22), ("R", 0.22)):
        part(f, "Leg" + side, rig, "cylinder", "#343a40", pos=(x, 0.25, 0), scale=(0.2, 0.25, 0.2))
    head = f.obj("Head", rig, pos=(0, 2.15, 0))
    part(f, "Face", head, "sphere", "#ffd3b0", scale=(0.8, 0.8, 0.8))
    for side, x in (("L", -0.15), ("R", 0.15)):
        part(f, "Eye" + side, head, "sphere", "#212529", pos=(x, 0.1, -0.36), scale=(0.1, 0.12, 0.06), shadow=False)
    part(f, "Nose", head, "sphere", "#f4a582", pos=(0, -0.02, -0.4), scale=(0.14, 0.12, 0.12), shadow=False)
    part(f, "Moustache", head, "box", "#495057", pos=(0, -0.1, -0.38), scale=(0.34, 0.06, 0.05), shadow=False)
    part(f, "Mouth", head, "box", "#a61e4d", pos=(0, -0.2, -0.37), scale=(0.22, 0.04, 0.04), shadow=False)
    mouth_point = f.obj("MouthPoint", head, pos=(0, -0.2, -0.45))
    part(f, "HatBand", head, "cylinder", "#ffffff", pos=(0, 0.45, 0), scale=(0.6, 0.12, 0.6))
    part(f, "HatPuff", head, "sphere", "#ffffff", pos=(0, 0.8, 0), scale=(0.95, 0.6, 0.95))
    for side, x, tilt in (("L", -0.6, -10), ("R", 0.6, 10)):
        arm = f.obj("Arm" + side, rig, pos=(x, 1.6, 0), rot=(0, 0, tilt))
        part(f, "Sleeve", arm, "capsule", "#f8f9fa", pos=(0, -0.35, 0), scale=(0.22, 0.3, 0.22))
        part(f, "Hand", arm, "sphere", "#ffd3b0", pos=(0, -0.72, 0), scale=(0.24, 0.24, 0.24))

    view_point = (0, CHEF_VIEW_POINT_HEIGHT, table_z)
    cooking_camera = f.obj("CookingCameraPoint", pos=chef_camera_position(view_point, cam["pitch"], CHEF_VIEW_DISTANCE))
    # The bite itself gives crumbs for every verdict; confetti only for a verdict worth it.
    crumbs = f.comp("ParticleEffect", {"kind": "burst", "color": "#d9a15a", "rate": 24, "lifetime": 0.8,
                                       "playOnCreation": False}, with_id=True)
    f.obj("Crumbs", pos=(0, 2.0, table_z + 1.2), components=[crumbs])
    confetti = f.comp("ParticleEffect", {"kind": "burst", "color": "#ffd43b", "rate": 120, "lifetime": 1.6,
                                         "playOnCreation": False}, with_id=True)
    f.obj("Confetti", pos=(0, 3.4, table_z), components=[confetti])
    spice_puff = f.comp("ParticleEffect", {"kind": "burst", "color": "#e8590c", "rate": 10, "lifetime": 0.5,
                                           "playOnCreation": False}, with_id=True)
    f.obj("SpicePuff", pos=(0.4, TABLE_TOP + 1.0, table_z - 0.1), components=[spice_puff])

    # --- Screens ---
    ui = build_screens(f, level)
    ui.update(cooking_rewards(f, level))

    finishing["fields"] = {
        "chefAnim": ref(chef_anim["id"]),
        "chefMouthPoint": ref(mouth_point),
        "coockingCameraPosition": ref(cooking_camera),
        "cookingBowlPoint": ref(bowl_point),
        "cookingBowl": ref(bowl),
        "spiceBottlesHolder": ref(holder),
        "currenXText": ref(ui["multiplier"]),
        "currentSpiceNameText": ref(ui["spiceName"]),
        "coundownText": ref(ui["countdown"]),
        "fillSprite": ref(ui["fill"]),
    }

    # --- The manager ---
    manager = ui["manager"]
    f.obj("GameManager", oid=manager["object"], components=[f.comp("GameManager", {
        "gameOverEffect": ref(crumbs["id"]),
        "gameStartingUI": ref(ui["start"]),
        "gamePlayUI": ref(ui["play"]),
        "gameSuccessUI": ref(ui["success"]),
        "gameFaildUI": ref(ui["fail"]),
        "gameCustomUI": ref(ui["cooking"]),
        "levelText": ref(ui["levelText"]),
        # The bite; the verdict's own sound follows it (VerdictReaction).
        "gameWinAudioClip": "sounds/chomp.wav",
        "gameLoseFailAudioClip": "sounds/lose.wav",
        # The frame-rate display and other debug aids: only for a level marked "debug" in the table.
        "debugModeOn": level.get("debug", False),
        "chefFeedbackText": ref(ui["verdict"]),
    }, with_id=False)])
    f.objects[-1]["components"][0]["id"] = manager["component"]

    # --- Feedback: the run's tally, the bowl, the chef's taps, the verdict, sounds and music ---
    tally = f.comp("RunTally", {"counterText": ref(ui["counter"]), "summaryText": ref(ui["summary"]),
                                "adviceText": ref(ui["advice"]), "totalText": ref(ui["total"])}, with_id=True)
    f.obj("RunTally", components=[tally])
    f.obj("LevelStars", components=[f.comp("LevelStars", {
        "tally": ref(tally["id"]), "stars": [ref(s) for s in ui["stars"]], "level": "Level%d" % level["number"],
        "twoStarShare": STAR_SHARES[0], "threeStarShare": STAR_SHARES[1]})])
    bowl_fill["fields"] = {
        "tally": ref(tally["id"]),
        "chickenPieces": [ref(p) for p in pieces["chicken"]],
        "steakPieces": [ref(p) for p in pieces["steak"]],
        "popcornPieces": [ref(p) for p in pieces["popcorn"]],
        "fullOnly": [ref(broth), ref(broth_steam)],
        "bowlPoint": ref(bowl_point),
        "landingSource": ref(bowl_sound["id"]),
    }
    f.obj("BombWarnings", components=[f.comp("BombWarningWatch", {"runner": ref(lighter)})])
    f.obj("Progress", components=[f.comp("TrackProgress", {"runner": ref(lighter), "finishLine": ref(finish_line),
                                                           "fill": ref(ui["progress"])})])
    tap_source = f.comp("AudioSource", {"clip": "sounds/tap.wav", "playOnCreation": False}, with_id=True)
    bottle_source = f.comp("AudioSource", {"playOnCreation": False}, with_id=True)
    f.obj("TapFeedback", components=[tap_source, bottle_source, f.comp("TapFeedback", {
        "finishing": ref(finishing["id"]), "puff": ref(spice_puff["id"]), "bar": ref(ui["bar"]),
        "ticks": [ref(t) for t in ui["ticks"]], "tapSource": ref(tap_source["id"]),
        "bottleSource": ref(bottle_source["id"]),
        "bottleClips": ["sounds/bottle%d.wav" % n for n in range(1, 6)]})])
    verdict_source = f.comp("AudioSource", {"playOnCreation": False}, with_id=True)
    f.obj("VerdictReaction", components=[verdict_source, f.comp("VerdictReaction", {
        "verdictText": ref(ui["verdict"]), "confetti": ref(confetti["id"]), "source": ref(verdict_source["id"]),
        "yuckClip": "sounds/verdict_yuck.wav", "trashClip": "sounds/verdict_trash.wav",
        "coolClip": "sounds/verdict_cool.wav", "nomNomClip": "sounds/verdict_nomnom.wav",
        "tally": ref(tally["id"]), "remarkText": ref(ui["remark"])})])
    event_source = f.comp("AudioSource", {"playOnCreation": False}, with_id=True)
    f.obj("EventSounds", components=[event_source, f.comp("GameEventSounds", {
        "source": ref(event_source["id"]), "startClip": "sounds/start.wav", "finishClip": "sounds/finish.wav"})])
    music = f.comp("AudioSource", {"clip": "sounds/music_level%d.wav" % level["number"], "loop": True,
                                   "volume": 1}, with_id=True)
    f.obj("Music", components=[music, f.comp("MusicDucking", {"music": ref(music["id"]), "fullVolume": 1,
                                                              "duckedVolume": 0.4})])
    return f


REFERENCE_HEIGHT = 1920
# The shortest screen, in reference pixels, the screens still fit (a wide window or a phone held
# sideways): each screen hangs its parts from the top and bottom edges, so on a shorter screen
# they only come closer together, and the canvas scales by width down to this height.
MINIMUM_HEIGHT = 1280


class Edge:
    """A point hung from the top or bottom edge of the screen (or its middle) by a fixed
    number of reference pixels: where a fraction of the portrait reference height put it."""

    def __init__(self, point, offset):
        self.point = point
        self.offset = offset


def top(y, x=0.5):
    return Edge([x, 1], [0, round((y - 1) * REFERENCE_HEIGHT)])


def bottom(y, x=0.5):
    return Edge([x, 0], [0, round(y * REFERENCE_HEIGHT)])


def middle(y, x=0.5):
    return Edge([x, 0.5], [0, round((y - 0.5) * REFERENCE_HEIGHT)])


def rect(f, anchor, size, pos=None, pivot=None):
    if isinstance(anchor, Edge):
        pos = [anchor.offset[0] + (pos or [0, 0])[0], anchor.offset[1] + (pos or [0, 0])[1]]
        anchor = anchor.point
    fields = {"anchor": anchor, "size": size}
    if pos is not None:
        fields["position"] = pos
    if pivot is not None:
        fields["pivot"] = pivot
    return f.comp("UiRect", fields)


STRETCH = [[0, 0], [1, 1]]


def label(f, name, parent, text, anchor, size, font, color="#ffffff", pos=None, extra=None, active=None,
          pivot=None, align="center"):
    components = [rect(f, anchor, size, pos, pivot),
                  f.comp("UiLabel", {"text": text, "color": color, "fontSize": font, "alignment": align})]
    return f.obj(name, parent, layer=UI_LAYER, active=active, components=components + (extra or []))


SHADOW = [0, 0, 0, 0.55]
# Under every text: opaque, so that no pickup or scenery shows through it; a dark brown that
# white, yellow and orange read on at 6:1 or better, light enough not to black out the scene.
PLATE = [0.2, 0.12, 0.07, 1]
# Under the verdict: its pure red needs a near-black for 4.5:1.
DARK_PLATE = [0.05, 0.03, 0.02, 1]


def shadowed_label(f, name, parent, text, anchor, size, font, color="#ffffff", extra=None):
    """A fixed text with a dark copy a little below and to the right, so it reads on the bright
    sky and track as well as on the dark night levels."""
    offset = max(3, round(font * 0.05))
    label(f, name + "Shadow", parent, text, anchor, size, font, SHADOW, pos=[offset, -offset])
    return label(f, name, parent, text, anchor, size, font, color, extra=extra)


def image(f, name, parent, color, anchor, size, pos=None, pivot=None, extra=None, fill=None, target=False,
          fill_method="horizontal"):
    fields = {"color": color, "raycastTarget": target}
    if fill is not None:
        fields["fillAmount"] = fill
        fields["fillMethod"] = fill_method
    components = [rect(f, anchor, size, pos, pivot), f.comp("UiImage", fields)]
    return f.obj(name, parent, layer=UI_LAYER, components=components + (extra or []))


def star_row(f, name, parent, anchor, size):
    """Three star images side by side, tinted by LevelStars or LevelPlate: earned or not."""
    stars = []
    for i in range(3):
        stars.append(f.obj("%s%d" % (name, i + 1), parent, layer=UI_LAYER, components=[
            rect(f, anchor, [size, size], pos=[(i - 1) * size * 1.2, 0]),
            f.comp("UiImage", {"color": [1, 1, 1, 0.3], "sprite": STAR_TEXTURE, "raycastTarget": False})]))
    return stars


def cooking_rewards(f, level):
    """What the cooking earns, on the screens: the best stars so far under the start screen's
    level plate, and on the success screen, under the verdict, the stars earned, the remark on
    an empty bowl and the food cooked this run."""
    start = child_named(f, "StartScreen", "Panel")
    image(f, "BestPlate", start, PLATE, top(0.675), [280, 84])
    best = star_row(f, "BestStars", start, top(0.675), 64)
    plate = next(c for o in f.objects for c in o.get("components", []) if c["type"] == "LevelPlate")
    plate["fields"].update({"stars": [ref(s) for s in best], "level": "Level%d" % level["number"]})
    success = child_named(f, "SuccessScreen", "Panel")
    out = {}
    image(f, "StarsPlate", success, PLATE, top(0.635), [860, 230])
    out["stars"] = star_row(f, "Stars", success, top(0.665), 110)
    out["remark"] = label(f, "Remark", success, "", top(0.614), [840, 56], 44, "#ffe3e3")
    out["total"] = label(f, "RunTotal", success, "", top(0.585), [840, 56], 44, "#ffe8cc")
    return out


def screen(f, name, parent, controller="Screen"):
    """A screen: its animator's bool "Hide" switches the Panel below it; the screen object
    itself stays active so its animator keeps running. "ScreenPop" pops the panel in,
    "ScreenAfterBlast" waits for the explosion before it slams in."""
    anim = animator(f, controller, with_id=True)
    obj = f.obj(name, parent, layer=UI_LAYER, components=[rect(f, STRETCH, [0, 0]), anim])
    panel = f.obj("Panel", obj, layer=UI_LAYER, active=False, components=[rect(f, STRETCH, [0, 0])])
    return anim["id"], panel


BUTTON_SIZE = [680, 180]


def button(f, name, parent, text, color, shade, manager_component, method, anchor):
    """A big flat button with a darker edge below it, as if it stood off the screen."""
    image(f, name + "Edge", parent, shade, anchor, BUTTON_SIZE, pos=[0, -14])
    click = f.comp("AudioSource", {"clip": "sounds/button.wav", "playOnCreation": False}, with_id=True)
    obj = f.obj(name, parent, layer=UI_LAYER, components=[
        rect(f, anchor, BUTTON_SIZE),
        f.comp("UiImage", {"color": color}),
        f.comp("UiButton", {"onClick": [{"target": ref(manager_component), "method": method}]}),
        click,
        f.comp("ButtonFeel", {"clickSource": ref(click["id"])}),
    ])
    label(f, "Label", obj, text, STRETCH, [0, 0], 78)
    return obj


def build_screens(f, level):
    manager = {"object": f.new_id(), "component": f.new_id()}
    canvas = f.obj("UI", layer=UI_LAYER, components=[f.comp("UiCanvas", {"sortOrder": 10,
                                                                         "minimumHeight": MINIMUM_HEIGHT})])
    out = {"manager": manager}

    # The frame rate, for debug levels only: outside the screens, so that it is active when the
    # manager initialises and hides itself unless the manager's debug switch is on.
    label(f, "FPS", canvas, "", top(0.985, 0.12), [240, 50], 40,
          extra=[f.comp("FPSDisplay", {"updateInterval": 0.5})])

    out["start"], panel = screen(f, "StartScreen", canvas)
    # Nothing dims the track: the lighter and the first pickups are the picture. Above and
    # below the lighter, which stands a little under the middle of the screen.
    image(f, "TitlePlate", panel, PLATE, top(0.8), [1000, 190])
    shadowed_label(f, "Title", panel, "EMBER CHEF", top(0.8), [1000, 170], 140, "#ffd43b")
    image(f, "LevelPlate", panel, PLATE, top(0.72), [820, 96])
    # The player's own level number, which goes on growing after the fifth level (LevelPlate).
    level_name = label(f, "LevelName", panel, "Level %d: %s" % (level["number"], level["title"]), top(0.72),
                       [800, 90], 58)
    # On the screen object, which is active from the start: the panel shows only after the
    # record has been loaded, and the plate is written then.
    start_screen = next(o for o in f.objects if o.get("name") == "StartScreen")
    start_screen["components"].append(f.comp("LevelPlate", {"label": ref(level_name), "title": level["title"]}))
    image(f, "TapPlate", panel, PLATE, bottom(0.2), [800, 150])
    label(f, "TapToStart", panel, "TAP TO START", bottom(0.2), [780, 130], 96, "#ffffff",
          extra=[f.comp("ColorBlinkQuillmark", {"minimumOpacity": 0.6, "speed": 4})])
    image(f, "HowToPlate", panel, PLATE, bottom(0.12), [1040, 120])
    label(f, "HowTo", panel, "Hold to light the flame: cook the food,\nlift it before the bombs", bottom(0.12),
          [1020, 110], 42, "#f1f3f5")

    out["play"], panel = screen(f, "PlayScreen", canvas)
    # Everything on it goes when play ends (HideOnGameOver): the chef scene and the end screens
    # have the screen to themselves. The top 110 pixels stay clear for the phone's status bar.
    # Only the corners: the far track, where enemies and bombs come into sight, runs up the
    # middle of the screen to its top edge.
    hud = f.obj("Hud", panel, layer=UI_LAYER, components=[rect(f, STRETCH, [0, 0])])
    f.objects[-3]["components"].append(f.comp("HideOnGameOver", {"target": ref(hud)}))  # on PlayScreen
    # Top left: the pause button and the level under it.
    image(f, "LevelPlate", hud, PLATE, [0, 1], [290, 64], pos=[30, -268], pivot=[0, 1])
    out["levelText"] = label(f, "LevelText", hud, "Level - %d" % level["number"], [0, 1], [260, 60], 44,
                             pos=[45, -270], pivot=[0, 1], align="left")
    # Top right: the food counter, its pop clear of the word above it.
    image(f, "FoodPlate", hud, PLATE, [1, 1], [300, 170], pos=[-30, -120], pivot=[1, 1])
    label(f, "FoodLabel", hud, "FOOD", [1, 1], [300, 50], 40, "#ffa94d", pos=[-30, -130], pivot=[1, 1])
    # Pivot in the middle, so that its pop grows inside the plate.
    out["counter"] = label(f, "FoodCounter", hud, "0 / 0", [1, 1], [300, 80], 56, "#ffffff", pos=[-180, -245])
    # Down the right edge, over the grass: the track's progress, rising as the lighter runs up
    # the screen, from the middle of the screen to the flag.
    image(f, "FinishPlate", hud, PLATE, [1, 1], [190, 56], pos=[-30, -310], pivot=[1, 1])
    label(f, "ProgressFlag", hud, "FINISH", [1, 1], [190, 56], 40, "#ffffff", pos=[-30, -310], pivot=[1, 1])
    bar = image(f, "ProgressBack", hud, PLATE, [[1, 0.5], [1, 1]], [36, -380], pos=[-48, -190])
    out["progress"] = image(f, "ProgressFill", bar, "#ffd43b", STRETCH, [-10, -10], fill=0, fill_method="vertical")
    image(f, "HintPlate", hud, PLATE, bottom(0.06), [760, 80])
    label(f, "HoldHint", hud, "HOLD = FIRE   LIFT = SAFE", bottom(0.06), [740, 70], 44, "#ffffff")
    pause = pause_button(f, hud)

    out["cooking"], panel = screen(f, "CookingScreen", canvas)
    # Over the chef's head: the chef and the bowl fill the middle of the screen. The countdown
    # large at the top, under the status bar, the multiplier and the bottle's name below it, all
    # on one plate; the bar at the bottom, with the ticks that rise from it at each tap over the
    # chef, where they cover no text.
    image(f, "Plate", panel, PLATE, top(0.8375), [900, 400])
    out["countdown"] = label(f, "CountdownText", panel, "3.0 sec", top(0.895), [800, 130], 110, "#ffffff")
    out["multiplier"] = label(f, "MultiplierText", panel, "1X", top(0.83), [600, 120], 110, "#ff922b")
    out["spiceName"] = label(f, "SpiceNameText", panel, "", top(0.77), [800, 80], 60)
    out["bar"] = image(f, "BarBack", panel, PLATE, bottom(0.235), [760, 70])
    out["fill"] = image(f, "BarFill", out["bar"], "#ffa94d", STRETCH, [-14, -14], fill=0)
    out["ticks"] = []
    for i, x in enumerate((-240, -80, 80, 240)):
        # On a dark badge of its own: it rises over the chef and the table, light and dark.
        tick_animator = animator(f, "TapTick", with_id=True)
        tick = image(f, "Tick%d" % (i + 1), panel, PLATE, bottom(0.235), [110, 110], pos=[x, 60],
                     extra=[tick_animator])
        label(f, "Plus", tick, "+", STRETCH, [0, 0], 100, "#ffe066")
        out["ticks"].append(tick_animator["id"])
    image(f, "TapPlate", panel, PLATE, bottom(0.16), [820, 160])
    label(f, "TapHint", panel, "TAP! TAP! TAP!", bottom(0.16), [780, 130], 92, "#ffffff",
          extra=[f.comp("ColorBlinkQuillmark", {"minimumOpacity": 0.6, "speed": 8})])

    out["success"], panel = screen(f, "SuccessScreen", canvas, "ScreenPop")
    # Light, and clear of the chef, whose reaction goes with the verdict.
    image(f, "Backdrop", panel, [0, 0, 0, 0.2], STRETCH, [0, 0])
    image(f, "Plate", panel, DARK_PLATE, top(0.82), [1000, 420])
    label(f, "Title", panel, "LEVEL COMPLETE", top(0.89), [980, 110], 84, "#ffffff")
    out["verdict"] = label(f, "ChefFeedbackText", panel, "", top(0.81), [980, 190], 156)
    out["summary"] = label(f, "FoodSummary", panel, "", top(0.745), [980, 80], 56, "#ffe8cc")
    button(f, "NextButton", panel, "NEXT LEVEL", "#237032", "#134a1f", manager["component"], "NextLevel",
           bottom(0.16))

    out["fail"], panel = screen(f, "FailScreen", canvas, "ScreenAfterBlast")
    # A light tint: the bomb's blast, the broken lighter and what broke it stay in sight in the
    # middle, between the words at the top and the button at the bottom. The tint takes a tap
    # anywhere as a retry; the button is there for those who look for one.
    f.obj("Backdrop", panel, layer=UI_LAYER, components=[
        rect(f, STRETCH, [0, 0]),
        f.comp("UiImage", {"color": [0.35, 0, 0, 0.22], "raycastTarget": True}),
        f.comp("UiButton", {"onClick": [{"target": ref(manager["component"]), "method": "ReloadLevel"}]})])
    image(f, "Plate", panel, [0.2, 0, 0, 1], top(0.82), [1040, 300])
    shadowed_label(f, "Title", panel, "LIGHTER BROKEN!", top(0.85), [1000, 150], 104, "#ffffff")
    out["advice"] = label(f, "Advice", panel, "Lift your finger before the bombs", top(0.78), [1000, 80], 46,
                          "#ffe3e3")
    # Blue: apart from the orange lava and tracks of every level.
    button(f, "RetryButton", panel, "TRY AGAIN", "#1864ab", "#0b3d6e", manager["component"], "ReloadLevel",
           bottom(0.15))
    image(f, "AnywherePlate", panel, PLATE, bottom(0.06), [700, 70])
    label(f, "TapAnywhere", panel, "or tap anywhere", bottom(0.06), [680, 64], 44, "#ffffff")
    paused_screen(f, canvas, pause)
    service_controls(f)
    return out


def pause_button(f, hud):
    """The pause button, in the top left corner: out of the way of a thumb on the track, and
    clear of the status bar."""
    control = f.comp("PauseControl", with_id=True)
    play_screen = next(o for o in f.objects if o.get("name") == "PlayScreen")
    play_screen["components"].append(control)
    obj = f.obj("PauseButton", hud, layer=UI_LAYER, components=[
        rect(f, [0, 1], PAUSE_BUTTON, pos=[30, -120], pivot=[0, 1]),
        f.comp("UiImage", {"color": PLATE}),
        f.comp("UiButton", {"onClick": [{"target": ref(control["id"]), "method": "Pause"}]})])
    for x in (-22, 22):
        image(f, "Bar", obj, "#ffffff", [0.5, 0.5], [26, 70], pos=[x, 0])
    return control


PAUSE_BUTTON = [136, 136]


def paused_screen(f, canvas, control):
    """Over everything while play is paused; a tap anywhere on it resumes."""
    obj = f.obj("PausedScreen", canvas, layer=UI_LAYER, active=False, components=[
        rect(f, STRETCH, [0, 0]),
        f.comp("UiImage", {"color": [0, 0, 0, 0.6], "raycastTarget": True}),
        f.comp("UiButton", {"onClick": [{"target": ref(control["id"]), "method": "Resume"}]})])
    image(f, "Plate", obj, PLATE, middle(0.55), [900, 360])
    label(f, "Title", obj, "PAUSED", middle(0.58), [860, 150], 130, "#ffd43b")
    label(f, "TapToResume", obj, "TAP TO RESUME", middle(0.51), [860, 100], 72, "#ffffff")
    control["fields"] = {"pausedScreen": ref(obj)}


def child_named(f, parent_name, child_name):
    parent = next(o["id"] for o in f.objects if o.get("name") == parent_name)
    return next(o["id"] for o in f.objects if o.get("name") == child_name and o.get("parent") == parent)


def service_controls(f):
    """The outside services' part of a level: the account control on the start screen, the
    Share button on the success screen and the relay of the level's events. The controls show
    only when the boot scene's FacebookManager is configured (docs/services.md)."""
    start = child_named(f, "StartScreen", "Panel")
    control = f.comp("FacebookAccountControl", with_id=True)
    f.obj("AccountControl", start, layer=UI_LAYER, components=[control])
    account = f.obj("Account", start, layer=UI_LAYER, components=[rect(f, top(0.93), [700, 120])])
    picture = image(f, "Picture", account, "#ffffff", [0.08, 0.5], [110, 110])
    login = f.obj("LogInButton", account, layer=UI_LAYER, components=[
        rect(f, [0.6, 0.5], [540, 110]), f.comp("UiImage", {"color": "#1877f2"}),
        f.comp("UiButton", {"onClick": [{"target": ref(control["id"]), "method": "LogIn"}]})])
    status = label(f, "Label", login, "Log in", STRETCH, [0, 0], 40)
    # Why the last login failed ("User cancelled login"), under the button; empty until then.
    error = label(f, "LoginError", account, "", [0.5, -0.3], [1000, 56], 36, "#ffe3e3")
    control["fields"] = {"content": ref(account), "statusLabel": ref(status), "picture": ref(picture),
                         "errorLabel": ref(error)}

    success = child_named(f, "SuccessScreen", "Panel")
    control = f.comp("FacebookShareControl", with_id=True)
    f.obj("ShareControl", success, layer=UI_LAYER, components=[control])
    share = f.obj("Share", success, layer=UI_LAYER, components=[rect(f, STRETCH, [0, 0])])
    shared = label(f, "ShareResult", share, "", bottom(0.33), [1000, 60], 40)
    button_object = f.obj("ShareButton", share, layer=UI_LAYER, components=[
        rect(f, bottom(0.27), [480, 130]), f.comp("UiImage", {"color": "#1877f2"}),
        f.comp("UiButton", {"onClick": [{"target": ref(control["id"]), "method": "ShareOnFacebook"}]})])
    label(f, "Label", button_object, "Share", STRETCH, [0, 0], 64)
    control["fields"] = {"content": ref(share), "resultLabel": ref(shared)}

    f.obj("ServiceEventRelay", components=[f.comp("ServiceEventRelay")])


# ---------------------------------------------------------------------------------------------

def outputs():
    files = {
        "templates/Pickup.json": pickup_template(),
        "templates/WaterDrop.json": enemy_template("WaterDrop"),
        "templates/IceCube.json": enemy_template("IceCube"),
    }
    for kind in DECOR:
        files["templates/%s.json" % kind] = decor_template(kind)
    for level in LEVELS:
        files["scenes/Level%d.json" % level["number"]] = level_scene(level)
    texts = {name: f.text() for name, f in files.items()}
    texts[TRACK_TEXTURE] = track_texture()
    texts[STAR_TEXTURE] = star_texture()
    return texts


def main(argv):
    args = argv[1:]
    check = "--check" in args
    assets = ASSETS
    if "--assets" in args:
        at = args.index("--assets")
        if at + 1 >= len(args):
            print("make_levels: --assets needs a folder", file=sys.stderr)
            return 2
        assets = Path(args[at + 1])
    designs = DESIGNS
    if "--designs" in args:
        at = args.index("--designs")
        if at + 1 >= len(args):
            print("make_levels: --designs needs a file", file=sys.stderr)
            return 2
        designs = Path(args[at + 1])
    try:
        use_designs(designs)
    except DesignError as error:
        print("make_levels: " + str(error), file=sys.stderr)
        return 2
    stale = []
    for name, content in outputs().items():
        path = assets / name
        if check:
            if not path.exists():
                stale.append(name)
            elif isinstance(content, Png):
                if not same_png(path, content):
                    stale.append(name)
            elif path.read_text() != content:
                stale.append(name)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, Png):
                path.write_bytes(content.data())
            else:
                path.write_text(content)
    if check and stale:
        print("make_levels: out of date (run scripts/make_levels.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
