#!/usr/bin/python3
"""Draws the window icon, app/resources/corvanel.png: 52 x 52, 24-bit RGB.

A thick grey stroke, as a picture looks before thinning, with its one-pixel
black centre line, as it looks after. Run from anywhere; it rewrites the file.
"""
from pathlib import Path

from PIL import Image, ImageDraw

SIZE = 52
OUT = Path(__file__).resolve().parent.parent / "app" / "resources" / "corvanel.png"

icon = Image.new("RGB", (SIZE, SIZE), (255, 255, 255))
draw = ImageDraw.Draw(icon)
draw.rectangle((0, 0, SIZE - 1, SIZE - 1), outline=(40, 60, 110))

# The figure: an arch on a stem, drawn thick.
figure = (150, 175, 215)
draw.arc((8, 6, 44, 42), start=150, end=30, fill=figure, width=11)
draw.line((26, 11, 26, 46), fill=figure, width=11)

# Its skeleton: the same path one pixel wide.
line = (0, 0, 0)
draw.arc((13, 11, 39, 37), start=150, end=30, fill=line, width=1)
draw.line((26, 11, 26, 46), fill=line, width=1)

OUT.parent.mkdir(parents=True, exist_ok=True)
icon.save(OUT, format="PNG")
print(OUT)
