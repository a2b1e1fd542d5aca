#!/usr/bin/env python3
"""Draws the four bitmaps of the file list as 24-bit BMP files beside this script:

  LVUP, LVDOWN    12 x 6   green sort triangle on the grey of a 3-D face (212, 208, 200)
  FOLDER_SMALL    16 x 16  yellow folder on white (white is the transparent colour)
  FOLDER_BIG      32 x 32  the same folder, larger

Run it again after changing a picture: python3 resources/make_view_bitmaps.py
"""
import os
import struct

FACE = (212, 208, 200)
GREEN = (0, 150, 0)
WHITE = (255, 255, 255)
OUTLINE = (128, 96, 0)
YELLOW = (255, 210, 40)
SHADE = (230, 176, 20)


def write_bmp(path, pixels):
    """pixels: rows from the top, each a list of (r, g, b)."""
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):  # BMP rows go bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def triangle(pointing_up):
    rows = []
    for y in range(6):
        half = y if pointing_up else 5 - y  # half-width beyond the two middle columns
        rows.append([GREEN if 5 - half <= x <= 6 + half else FACE for x in range(12)])
    return rows


def folder(size):
    s = size / 16.0
    px = [[WHITE] * size for _ in range(size)]

    def box(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    box(1, 3, 7, 5, OUTLINE)     # the tab
    box(2, 4, 6, 5, YELLOW)
    box(1, 5, 15, 14, OUTLINE)   # the body
    box(2, 6, 14, 13, YELLOW)
    box(2, 11, 14, 13, SHADE)    # a darker lower edge
    return px


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, "LVUP.bmp"), triangle(True))
    write_bmp(os.path.join(here, "LVDOWN.bmp"), triangle(False))
    write_bmp(os.path.join(here, "FOLDER_SMALL.bmp"), folder(16))
    write_bmp(os.path.join(here, "FOLDER_BIG.bmp"), folder(32))
