#!/usr/bin/python3
"""Writes line drawings for timing corvanel-thin: pen strokes of a few
widths (straight lines, circles, boxes, curves) on white paper, in black and
white, seeded so that every run gets the same pictures.

    make_drawings.py WIDTH HEIGHT FILE            one drawing; format by
                                                  extension (.tif: CCITT G4)
    make_drawings.py WIDTH HEIGHT FOLDER COUNT    COUNT drawings as PNG files
                                                  FOLDER/drawing-NNN.png
"""

import math
import os
import random
import sys

from PIL import Image, ImageDraw


def drawing(width, height, seed):
    rng = random.Random(seed)
    im = Image.new("1", (width, height), 1)
    draw = ImageDraw.Draw(im)
    scale = min(width, height)
    # About one stroke for every 8000 pixels of a 1024-pixel side, as dense
    # for a big sheet.
    strokes = max(20, width * height // 40000)
    for _ in range(strokes):
        pen = rng.choice((2, 3, 4, 6, 8))
        x, y = rng.randrange(width), rng.randrange(height)
        size = rng.randrange(scale // 50, scale // 8)
        kind = rng.random()
        if kind < 0.45:
            angle = rng.uniform(0, math.pi)
            draw.line((x, y, x + size * math.cos(angle), y + size * math.sin(angle)), fill=0,
                      width=pen)
        elif kind < 0.7:
            draw.ellipse((x, y, x + size, y + size * rng.uniform(0.5, 1.5)), outline=0, width=pen)
        elif kind < 0.85:
            draw.rectangle((x, y, x + size, y + size // 2), outline=0, width=pen)
        else:
            points = [(x + size * t / 10, y + size / 4 * math.sin(t * rng.uniform(0.5, 1.5)))
                      for t in range(11)]
            draw.line(points, fill=0, width=pen, joint="curve")
    return im


def save(im, path):
    if path.lower().endswith((".tif", ".tiff")):
        im.save(path, compression="group4")
    else:
        im.save(path)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    if len(sys.argv) == 4:
        save(drawing(width, height, 1), sys.argv[3])
        return
    folder, count = sys.argv[3], int(sys.argv[4])
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        save(drawing(width, height, i), os.path.join(folder, "drawing-%03d.png" % i))


if __name__ == "__main__":
    main()
