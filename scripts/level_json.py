"""Reading the level data files: JSON whose objects remember where they start, so that every
mistake found later can say the file, line and column as well as the path to it."""

import json
import json.decoder
import json.scanner
from pathlib import Path


class DesignError(Exception):
    pass


class Twice(Exception):
    def __init__(self, key):
        super().__init__(key)
        self.key = key


class Node(dict):
    """A JSON object with the line and column of its opening brace."""
    at = None


def read(path):
    """The document at `path`; a duplicate key or a syntax error is refused with its place."""
    try:
        text = Path(path).read_text()
    except OSError as error:
        raise DesignError("%s: cannot be read (%s)" % (path, error.strerror or error))

    def unique(pairs):
        node = Node()
        for key, value in pairs:
            if key in node:
                raise Twice(key)
            node[key] = value
        return node

    decoder = json.JSONDecoder(object_pairs_hook=unique)
    plain = decoder.parse_object

    def parse_object(state, *rest):
        start = state[1] - 1
        at = (text.count("\n", 0, start) + 1, start - text.rfind("\n", 0, start))
        try:
            node, end = plain(state, *rest)
        except Twice as twice:
            raise DesignError("%s: line %d, column %d: the key \"%s\" appears twice in one object" % (
                (path,) + at + (twice.key,)))
        node.at = at
        return node, end

    decoder.parse_object = parse_object
    decoder.scan_once = json.scanner.py_make_scanner(decoder)
    try:
        return decoder.decode(text)
    except json.JSONDecodeError as error:
        raise DesignError("%s: line %d, column %d: %s" % (path, error.lineno, error.colno, error.msg))


class Place:
    """Where a value is: its file, the JSON path to it and the nearest object's position."""

    def __init__(self, file, path="", at=None):
        self.file, self.path, self.at = file, path, at

    def key(self, name, value=None):
        return Place(self.file, "%s.%s" % (self.path, name) if self.path else name, getattr(value, "at", None) or self.at)

    def index(self, i, value=None):
        return Place(self.file, "%s[%d]" % (self.path, i), getattr(value, "at", None) or self.at)

    def fail(self, what):
        where = "line %d, column %d: " % self.at if self.at else ""
        raise DesignError("%s: %s%s: %s" % (self.file, where, self.path or "the top", what))
