"""The level data, read and checked: scripts/levels.json (tracks, palettes, cameras, spices,
the bands of the difficulty curve and the rules every course keeps), scripts/models.json (the
templates, the pieces they share and the objects of a level) and scripts/screens.json (the
screens). Every mistake names the file and where in it, and what would be accepted."""

import json
import re

from level_json import DesignError, Place, read
from scene_builder import reserved_labels


def read_designs(path, scenery):
    """The level table, checked; `scenery` is the scenery kinds a level may line its track with."""
    data = read(path)
    top = Place(path)

    def fail(where, what, node=None):
        place = top
        for part in re.findall(r"[^.\[\]]+|\[\d+\]", where):
            place = place.index(int(part[1:-1])) if part.startswith("[") else place.key(part)
        place.at = getattr(node, "at", None)
        place.fail(what)

    def number(where, value, low=None, node=None):
        if isinstance(value, bool) or not isinstance(value, (int, float)) or (low is not None and value < low):
            fail(where, "expected a number%s, got %s" % ("" if low is None else " of at least %s" % low,
                                                        json.dumps(value)), node)
        return value

    def band(where, value, node):
        if (not isinstance(value, list) or len(value) != 2 or any(isinstance(v, bool) or not isinstance(v, int)
                                                                  for v in value) or not 0 <= value[0] <= value[1]):
            fail(where, "expected [min, max], whole numbers with 0 <= min <= max, got %s" % json.dumps(value), node)
        return value

    def colour(where, value, node):
        if not isinstance(value, str) or not re.fullmatch(r"#[0-9a-fA-F]{6}", value):
            fail(where, "expected a colour like \"#8fd3ff\", got %s" % json.dumps(value), node)
        return value

    if not isinstance(data, dict):
        fail("", "expected an object with \"rules\", \"spices\" and \"levels\"")
    for key in ("rules", "spices", "levels"):
        if key not in data:
            fail("", "no \"%s\"" % key, data)
    rules = data["rules"]
    for key in ("gate_clearance", "gate_approach", "gate_first_z", "gate_end_margin", "round_speed_factor",
                "round_density_factor", "round_cap"):
        number("rules.%s" % key, rules.get(key), 0, rules)
    shares = rules.get("star_shares")
    if not (isinstance(shares, list) and len(shares) == 2 and all(isinstance(v, (int, float)) for v in shares)
            and 0 < shares[0] <= shares[1] <= 1):
        fail("rules.star_shares", "expected [two, three] with 0 < two <= three <= 1, got %s" % json.dumps(shares), rules)
    for name, glass_cap in data["spices"].items():
        if not isinstance(glass_cap, list) or len(glass_cap) != 2:
            fail("spices.%s" % name, "expected [glass colour, cap colour]", data["spices"])
        for i, c in enumerate(glass_cap):
            colour("spices.%s[%d]" % (name, i), c, data["spices"])
    levels = data["levels"]
    if not isinstance(levels, list) or not levels:
        fail("levels", "expected a list of levels", data)
    for i, level in enumerate(levels):
        where = "levels[%d]" % i
        if not isinstance(level, dict):
            fail(where, "expected a level", data)
        if level.get("number") != i + 1:
            fail(where + ".number", "expected %d (levels in order from 1), got %s" % (i + 1, json.dumps(level.get("number"))),
                 level)
        if not isinstance(level.get("title"), str) or not level["title"]:
            fail(where + ".title", "expected the level's name", level)
        number(where + ".length", level.get("length"), 40, level)
        for key in ("speed", "gaps"):
            pair = level.get(key)
            if not isinstance(pair, list) or len(pair) != 2:
                fail(where + "." + key, "expected [a, b], got %s" % json.dumps(pair), level)
            for j, v in enumerate(pair):
                number("%s.%s[%d]" % (where, key, j), v, 0, level)
        for key in ("sky", "field", "track", "edge"):
            colour(where + "." + key, level.get(key), level)
        for j, kind in enumerate(level.get("decor") or fail(where + ".decor", "expected scenery kinds", level)):
            if kind not in scenery:
                fail("%s.decor[%d]" % (where, j), "unknown scenery %s (known: %s)" % (json.dumps(kind), ", ".join(scenery)),
                     level)
        number(where + ".gate_room", level.get("gate_room"), 0, level)
        camera = level.get("camera") or fail(where + ".camera", "expected offset, pitch, fov, smooth", level)
        for key in ("pitch", "fov", "smooth"):
            number(where + ".camera." + key, camera.get(key), None, camera)
        if not isinstance(camera.get("offset"), list) or len(camera["offset"]) != 3:
            fail(where + ".camera.offset", "expected [x, y, z]", camera)
        for j, spice in enumerate(level.get("spices") or fail(where + ".spices", "expected the bottles", level)):
            if spice not in data["spices"]:
                fail("%s.spices[%d]" % (where, j), "unknown spice %s" % json.dumps(spice), level)
        sun = level.get("sun") or fail(where + ".sun", "expected color, intensity, ambient, rotation", level)
        colour(where + ".sun.color", sun.get("color"), sun)
        colour(where + ".sun.ambient", sun.get("ambient"), sun)
        number(where + ".sun.intensity", sun.get("intensity"), 0, sun)
        course = level.get("course") or fail(where + ".course", "expected food, bombs, gates, gap, warning", level)
        for key in ("food", "bombs", "gates"):
            band(where + ".course." + key, course.get(key), course)
        if course["gates"][1] < 1:
            fail(where + ".course.gates", "a level needs at least one gate", course)
        number(where + ".course.gap", course.get("gap"), 0.5, course)
        number(where + ".course.warning", course.get("warning"), 0, course)
        if i > 0:
            before = levels[i - 1]["course"]
            for key in ("food", "bombs", "gates"):
                if before[key][1] >= course[key][0]:
                    fail(where + ".course." + key, "the band %s overlaps the level before's %s: each level's band "
                         "starts above the one before" % (json.dumps(course[key]), json.dumps(before[key])), course)
    return data


class Objects:
    """The object descriptions of the model and screen files, merged: their layers, parameters,
    pieces and lists, the templates and the objects of a level."""

    def __init__(self):
        self.layers, self.params, self.pieces, self.lists = {}, {}, {}, {}
        self.templates, self.scenery, self.level = {}, [], []
        self.reserved = set()
        self.places = {}


def read_objects(paths):
    objects = Objects()
    sections = {"note": str, "layers": dict, "params": dict, "pieces": dict, "lists": dict, "templates": dict,
                "scenery": list, "level": list}
    for path in paths:
        data = read(path)
        top = Place(path, "", getattr(data, "at", None))
        if not isinstance(data, dict):
            top.fail("expected an object of sections")
        for key, value in data.items():
            if key not in sections:
                top.key(key).fail("unknown section (known: %s)" % ", ".join(sorted(sections)))
            if not isinstance(value, sections[key]):
                top.key(key, value).fail("expected %s" % ("a list" if sections[key] is list else "an object"))
        objects.layers.update(data.get("layers", {}))
        # A parameter whose name starts with "note" is a comment on the ones after it.
        objects.params.update((k, v) for k, v in data.get("params", {}).items() if not k.startswith("note"))
        objects.scenery += data.get("scenery", [])
        objects.level += data.get("level", [])
        for section in ("pieces", "lists", "templates"):
            into = getattr(objects, section)
            for name, value in data.get(section, {}).items():
                place = top.key(section).key(name, value)
                if name in into:
                    place.fail("defined twice")
                if section == "pieces":
                    if not isinstance(value, dict) or not isinstance(value.get("objects"), list):
                        place.fail("expected a piece: {\"needs\": [...], \"defaults\": {...}, \"objects\": [...]}")
                    for key in value:
                        if key not in ("note", "needs", "defaults", "objects"):
                            place.key(key).fail("unknown key (known: defaults, needs, note, objects)")
                    if not isinstance(value.get("needs", []), list) or not isinstance(value.get("defaults", {}), dict):
                        place.fail("expected \"needs\" a list of names and \"defaults\" an object")
                    value.place = place
                elif not isinstance(value, list):
                    place.fail("expected a list of objects")
                into[name] = value
                objects.places[name] = place
        reserved_labels(data, objects.reserved)
    for i, kind in enumerate(objects.scenery):
        if kind not in objects.templates:
            Place(paths[0], "scenery[%d]" % i).fail("no template %s" % json.dumps(kind))
    return objects


__all__ = ["DesignError", "read_designs", "read_objects"]
