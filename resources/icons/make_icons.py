#!/usr/bin/env python3
"""Draws Torva's bundled icons (used when the desktop theme has no icon of that name).

Each picture is a few filled polygons and circles, rendered at 4x4 supersampling and
written as RGBA PNG with nothing but the standard library. Run it from anywhere:
    python3 resources/icons/make_icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # samples per pixel along each axis


def png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * size * 4:(y + 1) * size * 4]) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def circle(cx, cy, r, n=40):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def thick_line(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def render(shapes, size=32):
    """shapes: (polygon in 32x32 coordinates, (r, g, b, a)) painted in order."""
    n = size * SS
    scale = size / 32.0 * SS
    acc = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    cover = [None] * (n * n)
    for poly, color in shapes:
        pts = [(x * scale, y * scale) for x, y in poly]
        for sy in range(n):
            y = sy + 0.5
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for sx in range(max(0, int(math.ceil(a - 0.5))), min(n, int(math.floor(b - 0.5)) + 1)):
                    cover[sy * n + sx] = color
    for sy in range(n):
        for sx in range(n):
            c = cover[sy * n + sx]
            if c is None:
                continue
            p = acc[(sy // SS) * size + sx // SS]
            a = c[3] / 255.0
            p[0] += c[0] * a
            p[1] += c[1] * a
            p[2] += c[2] * a
            p[3] += a
    out = []
    k = SS * SS
    for r, g, b, a in acc:
        if a == 0:
            out += [0, 0, 0, 0]
        else:
            out += [round(r / a), round(g / a), round(b / a), round(255 * a / k)]
    return out


OUTLINE = (60, 60, 60, 255)
PAPER = (250, 250, 250, 255)
BLUE = (52, 101, 164, 255)
GREEN = (78, 154, 6, 255)
RED = (204, 0, 0, 255)
YELLOW = (237, 212, 0, 255)
FOLDER = (233, 185, 110, 255)
FOLDER_DARK = (193, 125, 17, 255)
ZIP = (136, 138, 133, 255)


def page(x0=6, y0=2, x1=26, y1=30, fold=6):
    outer = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    inner = [(x0 + 1, y0 + 1), (x1 - fold - 0.5, y0 + 1), (x1 - 1, y0 + fold + 0.5), (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)]
    corner = [(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]
    return [(outer, OUTLINE), (inner, PAPER), (corner, (200, 200, 200, 255))]


def lines(x0, x1, ys, color=(160, 160, 160, 255)):
    return [(rect(x0, y, x1, y + 1.2), color) for y in ys]


def folder(open_=False):
    back = [(2, 7), (12, 7), (14, 10), (30, 10), (30, 27), (2, 27)]
    shapes = [(back, FOLDER_DARK)]
    if open_:
        shapes.append(([(6, 14), (31, 14), (27, 27), (2, 27)], FOLDER))
    else:
        shapes.append((rect(2, 12, 30, 27), FOLDER))
    return shapes


def archive_box():
    return [
        (rect(5, 4, 27, 29), OUTLINE),
        (rect(6, 5, 26, 28), (186, 189, 182, 255)),
        (rect(14, 5, 18, 28), ZIP),
    ] + [(rect(14 + (i % 2) * 2, 6 + i * 2.4, 16 + (i % 2) * 2, 7.2 + i * 2.4), (255, 255, 255, 255)) for i in range(7)] + [
        (rect(13, 21, 19, 27), OUTLINE),
        (rect(14, 22, 18, 26), YELLOW),
    ]


def plus(cx, cy, r, w, color):
    return [(rect(cx - r, cy - w / 2, cx + r, cy + w / 2), color), (rect(cx - w / 2, cy - r, cx + w / 2, cy + r), color)]


def arrow_down(cx, top, bottom, color):
    return [
        (rect(cx - 3, top, cx + 3, bottom - 6), color),
        ([(cx - 8, bottom - 7), (cx + 8, bottom - 7), (cx, bottom)], color),
    ]


ICONS = {
    "new": page() + lines(9, 22, [12, 16, 20, 24]) + plus(24, 24, 6, 3.5, GREEN),
    "open": folder(True) + [([(13, 2), (21, 2), (21, 6), (25, 6), (17, 13), (9, 6), (13, 6)], GREEN)],
    "saveas": [
        (rect(3, 3, 29, 29), OUTLINE), (rect(4, 4, 28, 28), BLUE),
        (rect(8, 4, 24, 13), PAPER), (rect(19, 5, 22, 12), OUTLINE), (rect(8, 18, 24, 28), (220, 220, 220, 255)),
    ] + lines(10, 22, [21, 24], (120, 120, 120, 255)),
    "add": archive_box() + [(circle(24, 24, 7.5), (255, 255, 255, 255)), (circle(24, 24, 6.5), GREEN)] + plus(24, 24, 4.5, 2.5, (255, 255, 255, 255)),
    "extract": archive_box() + [(circle(24, 23, 8), (255, 255, 255, 255))] + arrow_down(24, 16, 31, BLUE),
    "view": page() + lines(9, 22, [10, 14, 18]) + [
        (thick_line(18, 22, 27, 31, 4), OUTLINE),
        (circle(15, 19, 7), OUTLINE), (circle(15, 19, 5), (190, 220, 250, 255)),
    ],
    "test": archive_box() + [
        (circle(23, 23, 8), (255, 255, 255, 255)), (circle(23, 23, 7), GREEN),
        (thick_line(19, 23, 22, 26.5, 2.6), (255, 255, 255, 255)), (thick_line(21, 26.5, 27, 19.5, 2.6), (255, 255, 255, 255)),
    ],
    "delete": [
        (rect(7, 8, 25, 30), OUTLINE), (rect(8.5, 9, 23.5, 28.5), (238, 238, 236, 255)),
        (rect(5, 5, 27, 8), OUTLINE), (rect(13, 2, 19, 5), OUTLINE),
        (rect(11, 11, 13, 27), (150, 150, 150, 255)), (rect(15, 11, 17, 27), (150, 150, 150, 255)),
        (rect(19, 11, 21, 27), (150, 150, 150, 255)),
        (thick_line(4, 4, 28, 28, 3.5), RED),
    ],
    "folder": folder(False),
    "folder-open": folder(True),
    "archive": archive_box(),
    "file": page() + lines(9, 22, [12, 16, 20, 24]),
}


def main():
    for name, shapes in ICONS.items():
        png(os.path.join(HERE, name + ".png"), 32, render(shapes, 32))
    # The program icon at the hicolor theme's usual sizes (64 and 128 are also built into the program).
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        png(os.path.join(HERE, "torva-%d.png" % size), size, render(ICONS["archive"], size))


if __name__ == "__main__":
    main()
