"""The shorthands of an object entry in the level data, each standing for a component that goes
first on the object: "mesh" a MeshRenderer, "rect" a UiRect, "label" a UiLabel and "image" a
UiImage (docs/level-data.md)."""

REFERENCE_HEIGHT = 1920
STRETCH = [[0, 0], [1, 1]]
RECT_KEYS = {"top", "bottom", "middle", "x", "anchor", "size", "pos", "pivot", "note"}
LABEL_KEYS = {"text", "font", "color", "align", "shadow", "note"}
IMAGE_KEYS = {"color", "fill", "fill_method", "target", "sprite", "note"}


def check_keys(node, allowed, place):
    for key in node:
        if key not in allowed:
            place.key(key).fail("unknown key \"%s\" (known: %s)" % (key, ", ".join(sorted(allowed))))


def shorthands(node, place):
    """The components the shorthands stand for, first on the object."""
    out = []
    if "rect" in node:
        out.append({"type": "UiRect", "fields": rect(node["rect"], place.key("rect", node["rect"]))})
    if "mesh" in node:
        fields = {"mesh": node["mesh"], "color": node.get("color")}
        if "color" not in node:
            place.fail("a mesh needs a \"color\"")
        if "texture" in node:
            fields["texture"] = node["texture"]
        if node.get("shadow", True) is False:
            fields["castShadow"] = False
        out.append({"type": "MeshRenderer", "fields": fields})
    if "label" in node:
        label = node["label"]
        check_keys(label, LABEL_KEYS, place.key("label", label))
        if "text" not in label or "font" not in label:
            place.key("label").fail("a label needs \"text\" and \"font\"")
        out.append({"type": "UiLabel", "fields": {"text": label["text"], "color": label.get("color", "#ffffff"),
                                                  "fontSize": label["font"],
                                                  "alignment": label.get("align", "center")}})
    if "image" in node:
        image = node["image"]
        check_keys(image, IMAGE_KEYS, place.key("image", image))
        if "color" not in image:
            place.key("image").fail("an image needs a \"color\"")
        fields = {"color": image["color"]}
        if "sprite" in image:
            fields["sprite"] = image["sprite"]
        fields["raycastTarget"] = image.get("target", False)
        if "fill" in image:
            fields["fillAmount"] = image["fill"]
            fields["fillMethod"] = image.get("fill_method", "horizontal")
        out.append({"type": "UiImage", "fields": fields})
    return out

def rect(rect, place):
    """A rectangle on the canvas. "top", "bottom" or "middle" hang it from that edge of the
    screen by the reference pixels that fraction of the portrait height puts it at, so on a
    shorter screen the parts only come closer together."""
    if not isinstance(rect, dict):
        place.fail("expected a rectangle")
    check_keys(rect, RECT_KEYS, place)
    if "size" not in rect:
        place.fail("a rectangle needs a \"size\"")
    pos = rect.get("pos")
    edges = [key for key in ("top", "bottom", "middle") if key in rect]
    if len(edges) + ("anchor" in rect) != 1:
        place.fail("expected one of \"anchor\", \"top\", \"bottom\", \"middle\"")
    if edges:
        y = rect[edges[0]]
        point = {"top": 1, "bottom": 0, "middle": 0.5}[edges[0]]
        offset = round((y - point) * REFERENCE_HEIGHT)
        anchor = [rect.get("x", 0.5), point]
        pos = [0 + (pos or [0, 0])[0], offset + (pos or [0, 0])[1]]
    else:
        anchor = STRETCH if rect["anchor"] == "stretch" else rect["anchor"]
    fields = {"anchor": anchor, "size": rect["size"]}
    if pos is not None:
        fields["position"] = pos
    if "pivot" in rect:
        fields["pivot"] = rect["pivot"]
    return fields
