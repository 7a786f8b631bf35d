#!/usr/bin/python3
"""Draws the icon: the window's, app/resources/corvanel.png (52 x 52, 24-bit
RGB), and the desktop menu's, packaging/icons/SIZExSIZE/corvanel.png.

A thick grey stroke, as a picture looks before thinning, with its one-pixel
black centre line, as it looks after. The drawing is laid out on the 52 x 52
grid and scaled for the other sizes. Run from anywhere; it rewrites the files.
"""
from pathlib import Path

from PIL import Image, ImageDraw

GRID = 52
ROOT = Path(__file__).resolve().parent.parent

# Size, oversampling, file. The window's and the 48 x 48 icon are drawn pixel
# for pixel so the centre line stays one crisp pixel; the large one is drawn
# four times over and scaled down, so its curves come out smooth.
ICONS = [
    (52, 1, ROOT / "app" / "resources" / "corvanel.png"),
    (48, 1, ROOT / "packaging" / "icons" / "48x48" / "corvanel.png"),
    (256, 4, ROOT / "packaging" / "icons" / "256x256" / "corvanel.png"),
]


def draw(size, oversample):
    side = size * oversample
    scale = side / GRID

    def at(*xs):
        # Pixel centres onto pixel centres: on the 52 grid this is the identity.
        return tuple(round((x + 0.5) * scale - 0.5) for x in xs)

    def width(w):
        return max(1, round(w * scale))

    icon = Image.new("RGB", (side, side), (255, 255, 255))
    pen = ImageDraw.Draw(icon)
    pen.rectangle((0, 0, side - 1, side - 1), outline=(40, 60, 110), width=width(1))

    # The figure: an arch on a stem, drawn thick.
    figure = (150, 175, 215)
    pen.arc(at(8, 6, 44, 42), start=150, end=30, fill=figure, width=width(11))
    pen.line(at(26, 11, 26, 46), fill=figure, width=width(11))

    # Its skeleton: the same path one pixel wide.
    line = (0, 0, 0)
    pen.arc(at(13, 11, 39, 37), start=150, end=30, fill=line, width=width(1))
    pen.line(at(26, 11, 26, 46), fill=line, width=width(1))

    if oversample > 1:
        icon = icon.resize((size, size), Image.LANCZOS)
    return icon


for size, oversample, out in ICONS:
    out.parent.mkdir(parents=True, exist_ok=True)
    draw(size, oversample).save(out, format="PNG")
    print(out)
