#!/usr/bin/python3
"""Writes a scan as a phone or a flatbed under a lamp gives it: a page of
text and a sketch (or, with --drawing, a line drawing of
bench/make_drawings.py), in dark blue-black ink on tinted paper, lit from one
corner and fading to the other, with paper grain, dust specks and pin-holes
in the strokes. Seeded, so every run writes the same pixels.

    make-scan.py WIDTH HEIGHT FILE [--drawing] [--seed N]

The format is told by FILE's extension (.png, .bmp, .tif ...).
"""

import argparse
import math
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
WORDS = ("thin lines from real scans under uneven light: choose the ink, a local "
         "threshold, then clean specks and holes before thinning. 細線化 Hilditch "
         "0123456789 sudoku map fingerprint page").split()


def page(width, height, rng):
    """Black text lines and a sketch on white, as a 1-bit mask of the ink."""
    im = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(im)
    size = max(10, height // 13)
    font = ImageFont.truetype(FONT, size) if os.path.exists(FONT) else ImageFont.load_default()
    y = size
    while y < height * 0.5:
        x = size
        while True:
            word = rng.choice(WORDS)
            w = draw.textlength(word + " ", font=font)
            if x + w > width - size:
                break
            draw.text((x, y), word, fill=255, font=font)
            x += w
        y += int(size * 1.6)
    # The sketch: boxes, circles and a wavy line in the lower part.
    pen = max(3, size // 7)
    top = int(height * 0.6)
    for _ in range(6):
        x0, y0 = rng.randrange(width - width // 4), rng.randrange(top, height - height // 8)
        side = rng.randrange(width // 12, width // 5)
        if rng.random() < 0.5:
            draw.ellipse((x0, y0, x0 + side, y0 + side * 0.7), outline=255, width=pen)
        else:
            draw.rectangle((x0, y0, x0 + side, y0 + side // 2), outline=255, width=pen)
    points = [(t * width / 40, top + height * 0.3 + math.sin(t / 3) * height / 20) for t in range(41)]
    draw.line(points, fill=255, width=pen, joint="curve")
    return np.asarray(im) > 127


def line_drawing(width, height, seed):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
    from make_drawings import drawing
    return ~np.asarray(drawing(width, height, seed).convert("L"), dtype=np.uint8).astype(bool)


def scan(ink, rng):
    """The ink mask as a lamp-lit colour scan."""
    height, width = ink.shape
    ink = ink.copy()
    # Pin-holes in the strokes and dust on the paper, a few pixels each.
    for _ in range(width * height // 4000):
        y, x = rng.randrange(height), rng.randrange(width)
        r = rng.choice((0, 1))
        ink[max(0, y - r):y + r + 1, max(0, x - r):x + r + 1] = not ink[y, x]
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float32)
    # A lamp near the top left corner, and the shadow of a curled page edge.
    light = 1.0 - 0.62 * np.hypot(xx - 0.15 * width, yy - 0.1 * height) / math.hypot(width, height)
    light *= 1.0 - 0.25 * np.clip((xx - 0.8 * width) / (0.2 * width), 0, 1) ** 2
    nrng = np.random.default_rng(rng.randrange(1 << 30))
    grain = nrng.normal(0, 5, (height, width)).astype(np.float32)
    paper = np.array([236, 230, 212], np.float32)  # red, green, blue
    pen = np.array([40, 48, 78], np.float32)
    # Soft stroke edges: the ink blurred a little before it is laid down.
    soft = np.asarray(Image.fromarray((ink * 255).astype(np.uint8)).filter(
        ImageFilter.GaussianBlur(0.8)), dtype=np.float32)[..., None] / 255.0
    colour = (paper * (1 - soft) + pen * soft) * light[..., None] + grain[..., None]
    return np.clip(np.rint(colour), 0, 255).astype(np.uint8)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("file")
    parser.add_argument("--drawing", action="store_true")
    parser.add_argument("--seed", type=int, default=26)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    ink = line_drawing(args.width, args.height, args.seed) if args.drawing else page(
        args.width, args.height, rng)
    Image.fromarray(scan(ink, rng)).save(args.file)


if __name__ == "__main__":
    main()
