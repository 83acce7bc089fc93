#!/usr/bin/env python3
"""Draws the atlas page of the demo's skeleton, Pip the antenna critter.

Writes demo/content/res/sk/critter.qvx/critter.png (128 x 64, RGBA). The regions drawn here
are the ones demo/content/res/sk/critter.qvx/critter.atlas lists; keep the two in step.
Plain Python 3 (zlib only); the same run always writes the same bytes.

    python3 demo/art/draw_critter.py
"""
import os
import struct
import zlib

W, H = 128, 64
pixels = bytearray(W * H * 4)  # transparent


def put(x, y, rgba):
    if 0 <= x < W and 0 <= y < H:
        i = (y * W + x) * 4
        pixels[i:i + 4] = bytes(rgba)


def ellipse(x0, y0, w, h, rgba, cx=None, cy=None, rx=None, ry=None):
    """Fills the ellipse inside the box (x0, y0, w, h), or one given by centre and radii."""
    cx = x0 + w / 2 if cx is None else cx
    cy = y0 + h / 2 if cy is None else cy
    rx = w / 2 if rx is None else rx
    ry = h / 2 if ry is None else ry
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            dx = (x + 0.5 - cx) / rx
            dy = (y + 0.5 - cy) / ry
            if dx * dx + dy * dy <= 1.0:
                put(x, y, rgba)


def rect(x0, y0, w, h, rgba):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            put(x, y, rgba)


OUTLINE = (24, 60, 64, 255)
TEAL = (60, 180, 160, 255)
BELLY = (150, 226, 204, 255)
WHITE = (250, 250, 245, 255)
PUPIL = (20, 24, 32, 255)
ORANGE = (240, 140, 50, 255)
DARK = (40, 44, 56, 255)
YELLOW = (255, 214, 60, 255)
MOUTH = (150, 40, 60, 255)

# body: 48 x 44 at (0, 0) - an outlined round body with a lighter belly.
ellipse(0, 0, 48, 44, OUTLINE)
ellipse(2, 2, 44, 40, TEAL)
ellipse(12, 18, 24, 22, BELLY)
# eye_open: 10 x 10 at (48, 0); eye_closed: 10 x 10 at (58, 0).
ellipse(48, 0, 10, 10, PUPIL)
ellipse(49, 1, 8, 8, WHITE)
ellipse(51, 3, 4, 4, PUPIL)
rect(58, 4, 10, 2, PUPIL)
# arm: 10 x 18 at (68, 0), the shoulder at its top.
ellipse(68, 0, 10, 18, OUTLINE)
ellipse(69, 1, 8, 16, TEAL)
# foot: 14 x 8 at (78, 0).
ellipse(78, 0, 14, 8, ORANGE)
# antenna: 4 x 16 at (92, 0); ball: 8 x 8 at (96, 0).
rect(93, 0, 2, 16, DARK)
ellipse(96, 0, 8, 8, YELLOW)
# mouth: 12 x 6 at (104, 0), a smile.
ellipse(104, -6, 12, 12, MOUTH, cx=110, cy=0, rx=6, ry=6)


def png(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "content", "res", "sk", "critter.qvx", "critter.png")
with open(out, "wb") as f:
    f.write(png(W, H, pixels))
print(os.path.normpath(out))
