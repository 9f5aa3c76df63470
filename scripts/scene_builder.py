"""Turns the object descriptions of the level data (scripts/models.json, scripts/screens.json)
into a scene or template file. docs/level-data.md describes the entries; in short, a list of
objects holds entries of these kinds, each written in the file in the order given:

  {"name": ..., ...}        an object: "as", "tag", "layer", "active", "pos", "rot", "scale",
                            "components", "children", and the shorthands "mesh" (+ "color",
                            "texture", "shadow"), "rect", "label" (+ "shadow") and "image"
  {"instance": T, ...}      an instance of template T: "name", "pos", "rot", "scale"
  {"use": P, ...}           the objects of piece P, its parameters given beside "use"
  {"include": L}            the list L of the same file set (the screens)
  {"generate": G}           the objects the level's code G places (tiles, gates, scenery, ...)
  {"under": label, "children": [...]}   more objects under an object made before
  {"reserve": [labels]}     the ids of these labelled things taken here, not where they stand

Ids count up in the order things are made: an object's labelled components, then the object,
then its children. "as" labels an object or component; {"ref": label} points at it, before or
after it is made. A label is known in the piece that makes it and in everything it uses; the
"as" of a "use" labels the piece's first object where it is used. "$name" is a parameter (with
"$name+1.5" an offset), "{name}" inside a text is replaced by it; "note" is a comment.
"""

import difflib
import json
import re

from level_json import Node
from scene_shorthands import check_keys, shorthands

OBJECT_KEYS = {"name", "as", "tag", "layer", "active", "pos", "rot", "scale", "components", "children", "mesh",
               "color", "texture", "shadow", "rect", "label", "image", "note"}
INSTANCE_KEYS = {"instance", "name", "pos", "rot", "scale", "note"}
ENTRY_KEYS = {"reserve": {"reserve", "note"}, "under": {"under", "children", "note"}, "include": {"include", "note"},
              "generate": {"generate", "note"}}
COMPONENT_KEYS = {"type", "as", "fields", "enabled", "note"}
PARAMETER = re.compile(r"\$(\w+)(?:([+-])(\d+(?:\.\d+)?))?$")


def num(value):
    value = round(float(value), 4)
    return int(value) if value == int(value) else value


class Id:
    """An id, given when its thing is made or reserved; written as its number."""

    def __init__(self, value=None):
        self.value = value
        self.placed = False


class Ref:
    """A field's {"ref": label}: the label's id, looked up once the whole file is made."""

    def __init__(self, scope, label, place):
        self.scope, self.label, self.place = scope, label, place


class Scope:
    def __init__(self, parent=None):
        self.ids = {}
        self.parent = parent

    def find(self, label):
        scope = self
        while scope is not None:
            if label in scope.ids:
                return scope.ids[label]
            scope = scope.parent
        return None


def reserved_labels(value, into):
    """Every label some "reserve" entry names: those wait for it for their id."""
    if isinstance(value, dict):
        if isinstance(value.get("reserve"), list):
            into.update(label for label in value["reserve"] if isinstance(label, str))
        for item in value.values():
            reserved_labels(item, into)
    elif isinstance(value, list):
        for item in value:
            reserved_labels(item, into)
    return into


class Builder:
    """One file under construction: objects in the order they are made."""

    def __init__(self, data, params, generators):
        self.pieces = data.pieces
        self.lists = data.lists
        self.layers = data.layers
        self.places = data.places
        self.templates = data.templates
        self.params = params
        self.generators = generators
        self.late = data.reserved
        self.objects = []
        self.refs = []
        self.ids = []
        self.reserved = []
        self.next_id = 1

    # --- ids and references ---

    def new_id(self):
        value = self.next_id
        self.next_id += 1
        return value

    def labelled(self, scope, label, place):
        """The id of a labelled thing being made: reserved before, reserved later, or new."""
        if label is None:
            return Id(self.new_id())
        if not isinstance(label, str):
            place.fail("expected a label, got %s" % json.dumps(label))
        found = scope.ids.setdefault(label, Id())
        if found.placed:
            place.fail("the label \"%s\" is used twice" % label)
        found.placed = True
        if found.value is None and label not in self.late:
            found.value = self.new_id()
        self.ids.append((found, label, place))
        return found

    def reserve(self, scope, labels, place):
        if not isinstance(labels, list):
            place.fail("expected a list of labels")
        for label in labels:
            if not isinstance(label, str):
                place.fail("expected a label, got %s" % json.dumps(label))
            found = scope.ids.setdefault(label, Id())
            if found.value is not None:
                place.fail("\"%s\" already has its id" % label)
            found.value = self.new_id()
            self.reserved.append((found, label, place))

    def resolve(self, value, scope, place):
        """Field values with their references turned into Refs, resolved once all is made."""
        if isinstance(value, dict):
            if set(value) == {"ref"}:
                ref = Ref(scope, value["ref"], place)
                self.refs.append(ref)
                return ref
            return {k: self.resolve(v, scope, place.key(k, v)) for k, v in value.items()}
        if isinstance(value, list):
            return [self.resolve(v, scope, place.index(i, v)) for i, v in enumerate(value)]
        return value

    # --- parameters ---

    def substitute(self, value, params, place):
        """`value` with its parameters filled in."""
        if isinstance(value, dict) and getattr(value, "filled", False):
            return value
        if isinstance(value, str):
            match = PARAMETER.match(value)
            if match:
                name, sign, offset = match.groups()
                if name not in params:
                    near = difflib.get_close_matches(name, params, 3)
                    place.fail("no parameter \"%s\" here%s" % (name, " (did you mean %s?)" % " or ".join(
                        '"%s"' % n for n in near) if near else ""))
                found = params[name]
                if sign and (isinstance(found, bool) or not isinstance(found, (int, float))):
                    place.fail("\"%s\" is %s, not a number to add to" % (name, json.dumps(found)))
                if sign:
                    found = found + float(offset) if sign == "+" else found - float(offset)
                return found
            if "{" in value:
                try:
                    return value.format_map(params)
                except (KeyError, ValueError) as error:
                    place.fail("cannot fill in %s: %s" % (json.dumps(value), error))
            return value
        if isinstance(value, dict):
            out = Node((k, self.substitute(v, params, place.key(k, v))) for k, v in value.items())
            out.at = getattr(value, "at", None)
            # Filled in once: what a parameter brings in is not filled in again.
            out.filled = True
            return out
        if isinstance(value, list):
            return [self.substitute(v, params, place.index(i, v)) for i, v in enumerate(value)]
        return value

    # --- entries ---

    def emit_all(self, nodes, parent, scope, params, place):
        """Makes the entries of a list; returns the ids of the objects made at its top."""
        if not isinstance(nodes, list):
            place.fail("expected a list of objects")
        made = []
        for i, node in enumerate(nodes):
            made += self.emit(node, parent, scope, params, place.index(i, node))
        return made

    def emit(self, node, parent, scope, params, place):
        if not isinstance(node, dict):
            place.fail("expected an object, got %s" % json.dumps(node))
        node = self.substitute(node, params, place)
        for kind, keys in ENTRY_KEYS.items():
            if kind in node:
                check_keys(node, keys, place)
        if "reserve" in node:
            self.reserve(scope, node["reserve"], place.key("reserve"))
            return []
        if "under" in node:
            found = scope.find(node["under"])
            if found is None:
                place.key("under").fail("no object labelled \"%s\" before this" % node["under"])
            self.emit_all(node.get("children", []), found, scope, params, place.key("children"))
            return []
        if "include" in node:
            if node["include"] not in self.lists:
                place.key("include").fail("unknown list %s (known: %s)" % (json.dumps(node["include"]),
                                                                           ", ".join(sorted(self.lists)) or "none"))
            return self.emit_all(self.lists[node["include"]], parent, scope, params, self.places[node["include"]])
        if "generate" in node:
            if node["generate"] not in self.generators:
                place.key("generate").fail("unknown generator %s (known: %s)" % (
                    json.dumps(node["generate"]), ", ".join(sorted(self.generators))))
            made = self.generators[node["generate"]](params)
            return self.emit_all(made, parent, scope, params, place)
        if "use" in node:
            return self.use(node, parent, scope, params, place)
        if "instance" in node:
            return [self.instance(node, parent, scope, place)]
        return self.object(node, parent, scope, params, place)

    def use(self, node, parent, scope, params, place):
        name = node["use"]
        piece = self.pieces.get(name)
        if piece is None:
            place.key("use").fail("unknown piece %s (known: %s)" % (json.dumps(name), ", ".join(sorted(self.pieces))))
        given = {k: v for k, v in node.items() if k not in ("use", "as", "note")}
        allowed = set(piece.get("needs", [])) | set(piece.get("defaults", {}))
        for key in given:
            if key not in allowed:
                place.key(key).fail("the piece \"%s\" takes no \"%s\" (it takes: %s)" % (name, key, ", ".join(sorted(allowed))))
        for key in piece.get("needs", []):
            if key not in given:
                place.fail("the piece \"%s\" needs \"%s\"" % (name, key))
        inner = dict(self.params, **piece.get("defaults", {}), **given)
        own = Scope(scope)
        made = self.emit_all(piece["objects"], parent, own, inner, piece.place.key("objects"))
        if "as" in node:
            if not made:
                place.key("as").fail("the piece \"%s\" makes no object to label" % name)
            label = node["as"]
            if label in scope.ids:
                place.key("as").fail("the label \"%s\" is used twice" % label)
            made[0].placed = True
            scope.ids[label] = made[0]
        return made

    def vector(self, node, key, place):
        value = node.get(key)
        if value is not None and (not isinstance(value, list) or len(value) != 3 or
                                  any(isinstance(v, bool) or not isinstance(v, (int, float)) for v in value)):
            place.key(key).fail("expected [x, y, z], got %s" % json.dumps(value))
        return value

    def instance(self, node, parent, scope, place):
        check_keys(node, INSTANCE_KEYS, place)
        if node["instance"] not in self.templates:
            place.key("instance").fail("unknown template %s (known: %s)" % (json.dumps(node["instance"]),
                                                                            ", ".join(sorted(self.templates))))
        entry = {"template": node["instance"], "id": Id(self.new_id())}
        if "name" in node:
            entry["name"] = node["name"]
        if parent is not None:
            entry["parent"] = parent
        if self.vector(node, "pos", place) is not None:
            entry["position"] = [num(v) for v in node["pos"]]
        if self.vector(node, "rot", place) is not None and any(node["rot"]):
            entry["rotation"] = [num(v) for v in node["rot"]]
        if self.vector(node, "scale", place) is not None:
            entry["scale"] = [num(v) for v in node["scale"]]
        self.objects.append(entry)
        return entry["id"]

    def object(self, node, parent, scope, params, place):
        check_keys(node, OBJECT_KEYS, place)
        if not isinstance(node.get("name"), str):
            place.fail("expected an object with a \"name\", or one of \"use\", \"instance\", \"include\", "
                       "\"generate\", \"under\", \"reserve\"")
        if isinstance(node.get("label"), dict) and "shadow" in node["label"] and isinstance(node.get("rect"), dict):
            # A dark copy a little below and to the right, so the text reads on bright and dark.
            label = dict(node["label"], color=node["label"]["shadow"])
            del label["shadow"]
            offset = max(3, round(label.get("font", 0) * 0.05))
            pos = node["rect"].get("pos", [0, 0])
            copy = Node(name=node["name"] + "Shadow", rect=dict(node["rect"], pos=[pos[0] + offset, pos[1] - offset]),
                        label=label)
            self.object(copy, parent, scope, params, place)
        components = shorthands(node, place)
        if not isinstance(node.get("components", []), list):
            place.key("components").fail("expected a list of components")
        for i, component in enumerate(node.get("components", [])):
            components.append(self.component(component, scope, place.key("components").index(i, component)))
        oid = self.labelled(scope, node.get("as"), place)
        entry = {"id": oid, "name": node["name"]}
        if "tag" in node:
            entry["tag"] = node["tag"]
        # Whatever has a rectangle is on the canvas.
        layer = node.get("layer", "ui" if "rect" in node else None)
        if layer is not None:
            if layer not in self.layers:
                place.key("layer").fail("unknown layer %s (known: %s)" % (json.dumps(layer), ", ".join(self.layers)))
            entry["layer"] = self.layers[layer]
        if node.get("active") is False:
            entry["active"] = False
        if parent is not None:
            entry["parent"] = parent
        for key, out, skip in (("pos", "position", None), ("rot", "rotation", None), ("scale", "scale", [1, 1, 1])):
            value = self.vector(node, key, place)
            if value is not None and any(value) and (skip is None or list(value) != skip):
                entry[out] = [num(v) for v in value]
        if components:
            entry["components"] = components
        self.objects.append(entry)
        self.emit_all(node.get("children", []), oid, scope, params, place.key("children"))
        return [oid]

    def component(self, component, scope, place):
        if not isinstance(component, dict) or not isinstance(component.get("type"), str):
            place.fail("expected a component with a \"type\"")
        check_keys(component, COMPONENT_KEYS, place)
        # Written with its keys in the order given.
        entry = {}
        for key, value in component.items():
            if key == "as":
                entry["id"] = self.labelled(scope, value, place.key("as"))
            elif key == "fields":
                if not isinstance(value, dict):
                    place.key("fields").fail("expected an object of fields")
                entry["fields"] = self.resolve(value, scope, place.key("fields", value))
            elif key != "note":
                entry[key] = value
        return entry

    # --- the file ---

    def build(self, nodes, place):
        self.emit_all(nodes, None, Scope(), self.params, place)
        for found, label, where in self.ids:
            if found.value is None:
                where.fail("\"%s\" waits for a \"reserve\" that never comes" % label)
        for found, label, where in self.reserved:
            if not found.placed:
                where.fail("nothing labelled \"%s\" is made after this" % label)
        for ref in self.refs:
            if not isinstance(ref.label, str) or ref.scope.find(ref.label) is None:
                ref.place.fail("no object or component labelled %s" % json.dumps(ref.label))
        return self

    def text(self):
        def write(value):
            if isinstance(value, Id):
                return value.value
            return {"ref": value.scope.find(value.label).value}
        # One object per line: readable, and diffs show what changed.
        lines = [json.dumps(o, separators=(", ", ": "), default=write) for o in self.objects]
        return '{\n  "objects": [\n    ' + ",\n    ".join(lines) + "\n  ]\n}\n"
