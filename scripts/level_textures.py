"""The textures of the levels, drawn pixel by pixel. A material multiplies its colour by its
texture, so they are white where the colour shows in full and grey where it darkens."""

import math
import random
import struct
import zlib

# Ten chevrons a track tile, so they meet across tile seams.
CHEVRONS_PER_TILE = 10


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
    width, height = 64, 64 * CHEVRONS_PER_TILE
    period = height // CHEVRONS_PER_TILE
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
