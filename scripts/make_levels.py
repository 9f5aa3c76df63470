#!/usr/bin/env python3
"""Writes the level scenes and the templates they use from the level data.

    scripts/make_levels.py          rewrite assets/scenes/Level1..5.json, the templates and
                                    the textures they use
    scripts/make_levels.py --check  exit 1 when a written file differs from what it would write
                                    (textures by their pixels: zlib builds may pack them apart)
    --assets DIR                    another assets folder (the tests check an edited copy)
    --designs FILE                  other level designs than scripts/levels.json
    --objects FILE...               other object files than scripts/models.json and
                                    scripts/screens.json (until the next option)

The data: scripts/levels.json holds the level table (tracks, palettes, cameras, spices, the
bands of the difficulty curve, the rules every course keeps), scripts/models.json the templates,
the models and the objects of a level, scripts/screens.json the screens (docs/level-data.md).
This script reads and checks them (level_designs.py), builds each file (scene_builder.py) and
places what depends on a level's length: the track's tiles, the torch gates, the scenery and
the bottles. The files are committed; edit the data, run this, and commit what it writes.
Standard library only.
"""

import math
import random
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written beside the sources


from level_designs import DesignError, read_designs, read_objects
from level_json import Place
from level_textures import Png, same_png, star_texture, track_texture
from scene_builder import Builder

ROOT = Path(__file__).resolve().parent.parent
ASSETS = ROOT / "assets"
DESIGNS = ROOT / "scripts" / "levels.json"
OBJECTS = [ROOT / "scripts" / "models.json", ROOT / "scripts" / "screens.json"]


def level_params(level, designs, objects):
    """What a level's objects read as "$name": the shared parameters, the rules, the level's
    own values and the places computed from its length."""
    p = dict(objects.params)
    rules = designs["rules"]
    p.update({key: rules[key] for key in ("gate_clearance", "gate_approach", "gate_first_z", "gate_end_margin",
                                            "round_speed_factor", "round_density_factor", "round_cap")})
    # Shares of the placed food a level's cooking needs for two and for three stars.
    p["two_star_share"], p["three_star_share"] = rules["star_shares"]
    for key in ("number", "title", "sky", "field", "track", "edge", "gate_room", "decor", "spices"):
        p[key] = level[key]
    p["debug"] = level.get("debug", False)
    p["speed_base"], p["speed_extra"] = level["speed"]
    p["gap_min"], p["gap_max"] = level["gaps"]
    camera, sun, course = level["camera"], level["sun"], level["course"]
    p.update(camera_offset=camera["offset"], camera_rotation=[camera["pitch"], 0, 0], camera_fov=camera["fov"],
             camera_smooth=camera["smooth"], sun_color=sun["color"], sun_intensity=sun["intensity"],
             sun_ambient=sun["ambient"], sun_rotation=sun["rotation"])
    for key, name in (("food", "food"), ("bombs", "bomb"), ("gates", "gate")):
        p[name + "_min"], p[name + "_max"] = course[key]
    p["gap"], p["warning"] = course["gap"], course["warning"]
    p["spice_colours"] = designs["spices"]

    length = float(level["length"])
    p["finish_z"] = length
    p["table_z"] = length + p["chef_table_distance"]
    # Whole tiles from before the start to at least track_after_finish past the finish.
    p["tiles"] = math.ceil((p["track_before_start"] + length + p["track_after_finish"]) / p["track_tile"])
    p["track_length"] = p["tiles"] * p["track_tile"]
    p["track_center"] = -p["track_before_start"] + p["track_length"] / 2
    # As many gates as the band may ask for; CoursePlan moves them each play.
    p["gates"] = [{"ref": "gate%d" % (i + 1)} for i in range(p["gate_max"])]
    pitch = math.radians(camera["pitch"])
    distance = p["chef_view_distance"]
    p["cooking_camera"] = [0, p["chef_view_height"] + distance * math.sin(pitch), p["table_z"] - distance * math.cos(pitch)]
    return p


# --- What a level's length and table place ("generate" entries of scripts/models.json) ---

def tiles(p):
    return [{"use": "TrackTile", "name": "Tile%d" % (i + 1), "z": -p["track_before_start"] + (i + 0.5) * p["track_tile"]}
            for i in range(p["tiles"])]


def gates(p):
    """Evenly spaced from gate_first_z to gate_end_margin before the finish, until CoursePlan
    moves them; their enemies in the order of gate_enemies, round and round."""
    count = p["gate_max"]
    span = p["finish_z"] - p["gate_end_margin"] - p["gate_first_z"]
    return [{"use": "TorchGate", "as": "gate%d" % (i + 1), "name": "TorchGate %d" % (i + 1),
             "z": p["gate_first_z"] + (i + 0.5) * span / count, "enemy": p["gate_enemies"][i % len(p["gate_enemies"])],
             "room": p["gate_room"]} for i in range(count)]


def scenery(p):
    """The level's scenery kinds in turn, a pair every 10 to 15 m from just behind the start to
    past the chef's table, 6 to 9.5 m either side of the lane; the same each build."""
    rng = random.Random(1000 + p["number"])
    out, z, index = [], -4.0, 0
    while z < p["table_z"] + 12:
        for side in (-1, 1):
            kind = p["decor"][index % len(p["decor"])]
            index += 1
            x = side * rng.uniform(6.0, 9.5)
            out.append({"instance": kind, "pos": [x, 0, z + rng.uniform(-2, 2)], "rot": [0, rng.randrange(0, 360, 15), 0]})
        z += rng.uniform(10, 15)
    return out


def bottles(p):
    return [{"use": "SpiceBottle", "name": spice, "glass": p["spice_colours"][spice][0],
             "cap": p["spice_colours"][spice][1]} for spice in p["spices"]]


GENERATORS = {"tiles": tiles, "gates": gates, "scenery": scenery, "bottles": bottles}


def outputs(designs_path, object_paths):
    objects = read_objects(object_paths)
    designs = read_designs(designs_path, objects.scenery)
    texts = {}
    for name, nodes in objects.templates.items():
        texts["templates/%s.json" % name] = Builder(objects, objects.params, {}).build(
            nodes, objects.places[name]).text()
    for level in designs["levels"]:
        params = level_params(level, designs, objects)
        texts["scenes/Level%d.json" % level["number"]] = Builder(objects, params, GENERATORS).build(
            objects.level, Place(object_paths[0], "level")).text()
    texts["textures/track.png"] = track_texture()
    texts["textures/star.png"] = star_texture()
    return texts


def main(argv):
    args = argv[1:]
    check = "--check" in args
    options = {"--assets": [ASSETS], "--designs": [DESIGNS], "--objects": OBJECTS}
    for option in options:
        if option in args:
            at = args.index(option) + 1
            given = []
            while at < len(args) and not args[at].startswith("--"):
                given.append(Path(args[at]))
                at += 1
            if not given or (option != "--objects" and len(given) > 1):
                print("make_levels: %s needs %s" % (option, "files" if option == "--objects" else "one path"),
                      file=sys.stderr)
                return 2
            options[option] = given
    assets = options["--assets"][0]
    try:
        files = outputs(options["--designs"][0], options["--objects"])
    except DesignError as error:
        print("make_levels: " + str(error), file=sys.stderr)
        return 2
    stale = []
    for name, content in files.items():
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
