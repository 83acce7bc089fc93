#!/usr/bin/env python3
"""Draws the demo lobby's pictures (demo/game/ui/pics/*.png) from code: a night sky, moon hills,
button icons, a star for the tinted loader and the chat's emote. Deterministic: the same script
always writes the same bytes. Run it after changing a drawing; the PNGs are kept in the tree."""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "pics")


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rows += bytes((clamp(r), clamp(g), clamp(b), clamp(a)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def coverage(inside, x, y, n=4):
    """Share of a pixel's n*n sample points for which inside(px, py) holds (anti-aliasing)."""
    hits = 0
    for i in range(n):
        for j in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def sky():
    rng = random.Random(7)
    stars = {(rng.randrange(512), rng.randrange(200)): rng.uniform(0.4, 1.0) for _ in range(140)}
    top, bottom = (8, 12, 38), (58, 34, 92)

    def px(x, y):
        c = mix(top, bottom, y / 255)
        s = stars.get((x, y), 0)
        return (c[0] + (255 - c[0]) * s, c[1] + (255 - c[1]) * s, c[2] + (255 - c[2]) * s, 255)

    write_png("sky.png", 512, 256, px)


def hills():
    def ridge(x):
        return 40 + 14 * math.sin(x / 47.0) + 9 * math.sin(x / 13.0 + 1.3) + 5 * math.sin(x / 5.1)

    craters = [(90, 92, 16), (250, 104, 22), (400, 88, 12), (470, 112, 9), (170, 116, 8)]

    def px(x, y):
        a = coverage(lambda px_, py_: py_ > ridge(px_), x, y, 3)
        shade = 150 - (y - ridge(x)) * 0.6
        for cx, cy, r in craters:
            d = math.hypot(x - cx, (y - cy) * 2.2)
            if d < r:
                shade -= 35 * (1 - d / r)
        return (shade, shade * 0.97, shade * 1.05, 255 * a)

    write_png("hills.png", 512, 128, px)


def icon(name, size, inside, colour, ring=None):
    def px(x, y):
        a = coverage(inside, x, y)
        c = colour
        if ring and ring[0](x + 0.5, y + 0.5):
            c = ring[1]
        return (c[0], c[1], c[2], 255 * a)

    write_png(name, size, size, px)


def star_inside(cx, cy, outer, inner):
    def inside(x, y):
        ang = math.atan2(y - cy, x - cx)
        d = math.hypot(x - cx, y - cy)
        # distance to the star's edge at this angle: between the outer and inner radius
        k = (math.cos(5 * (ang + math.pi / 2)) + 1) / 2
        return d < inner + (outer - inner) * k ** 3
    return inside


def main():
    os.makedirs(OUT, exist_ok=True)
    sky()
    hills()
    icon("icon_play.png", 32, lambda x, y: x > 9 and abs(y - 16) < (26 - x) * 0.62 and x < 26, (90, 230, 120))
    icon("icon_shop.png", 32, lambda x, y: math.hypot(x - 16, y - 16) < 13, (250, 200, 60),
         ring=(lambda x, y: 9 < math.hypot(x - 16, y - 16) < 11, (200, 140, 30)))
    icon("icon_chat.png", 32, lambda x, y: (((x - 16) / 13) ** 2 + ((y - 14) / 10) ** 2 < 1)
         or (8 < x < 14 and 20 < y < 29 and x - 8 > (y - 20) * 0.6), (240, 244, 255))
    icon("star.png", 48, star_inside(24, 25, 22, 9), (255, 255, 255))

    def smile(x, y):
        d = math.hypot(x - 15, y - 15)
        return d < 14

    def smile_px(x, y):
        a = coverage(smile, x, y)
        cx, cy = x + 0.5, y + 0.5
        c = (255, 214, 64)
        if math.hypot(cx - 10, cy - 11) < 2.2 or math.hypot(cx - 20, cy - 11) < 2.2:
            c = (60, 40, 20)
        d = math.hypot(cx - 15, cy - 15)
        if 7 < d < 9 and cy > 16:
            c = (60, 40, 20)
        return (c[0], c[1], c[2], 255 * a)

    write_png("smile.png", 30, 30, smile_px)


if __name__ == "__main__":
    main()
