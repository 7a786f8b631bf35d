#!/usr/bin/python3
"""Draws an A4 page at 300 dpi (2480 x 3508) of a circuit diagram as a
scanner gives it, drawn with a marker: wires 11 pixels wide, resistors,
capacitors, grounds, junction dots and labels, with paper tone, blur and
noise. The README's window pictures are made from it; the T junction with a
dot at (1240, 1400) is the one they zoom in on.

    draw-circuit-page.py FILE
"""

import random
import sys

import numpy
from PIL import Image, ImageDraw, ImageFilter, ImageFont

W, H = 2480, 3508
PAPER, INK = (240, 236, 224), (30, 32, 48)
PEN = 11
rng = random.Random(28)
page = Image.new("RGB", (W, H), PAPER)
pen = ImageDraw.Draw(page)
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 56)
title = ImageFont.truetype("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 110)


def wire(*points):
    pen.line(points, fill=INK, width=PEN, joint="curve")


def dot(x, y, r=22):
    pen.ellipse((x - r, y - r, x + r, y + r), fill=INK)


def resistor(x, y, vertical, label):
    """A zigzag of 6 teeth, 300 pixels long, from (x, y)."""
    points = [(x, y)]
    for k in range(1, 13):
        offset = 40 if k % 2 else -40
        along = 25 + (k - 1) * 250 / 12
        points.append((x + offset, y + along) if vertical else (x + along, y + offset))
    points.append((x, y + 300) if vertical else (x + 300, y))
    wire(*points)
    pen.text((x + 70, y + 120) if vertical else (x + 110, y - 130), label, font=font, fill=INK)


def capacitor(x, y, label):
    """Two plates across a vertical wire, at (x, y)."""
    wire((x, y), (x, y + 60))
    wire((x - 80, y + 60), (x + 80, y + 60))
    wire((x - 80, y + 100), (x + 80, y + 100))
    wire((x, y + 100), (x, y + 160))
    pen.text((x + 110, y + 40), label, font=font, fill=INK)


def ground(x, y):
    wire((x, y), (x, y + 60))
    for k, half in enumerate((90, 60, 30)):
        wire((x - half, y + 60 + 30 * k), (x + half, y + 60 + 30 * k))


pen.text((240, 200), "回路図 (細線化の試験)", font=title, fill=INK)
# The supply rail and the ground rail.
wire((400, 700), (2080, 700))
wire((400, 3000), (2080, 3000))
ground(1240, 3000)
# Three branches from the supply rail to the middle rail.
for i, x in enumerate((600, 1240, 1880)):
    dot(x, 700)
    wire((x, 700), (x, 900))
    resistor(x, 900, True, f"R{i + 1}")
    wire((x, 1200), (x, 1400))
# The middle rail, with the T junctions the README zooms in on.
wire((600, 1400), (1880, 1400))
dot(1240, 1400)
wire((1240, 1400), (1240, 1700))
capacitor(1240, 1700, "C1")
wire((1240, 1860), (1240, 2200))
dot(1240, 2200)
wire((700, 2200), (1780, 2200))
resistor(700, 2200, True, "R4")
resistor(1780, 2200, True, "R5")
wire((700, 2500), (700, 3000))
wire((1780, 2500), (1780, 3000))
dot(700, 3000)
dot(1780, 3000)
# A horizontal resistor across the middle rail's left end to an output.
wire((600, 1400), (400, 1400))
resistor(400, 1600, False, "R6")
wire((400, 1400), (400, 1600))
wire((700, 1600), (900, 1600), (900, 1900))
pen.ellipse((870, 1900, 930, 1960), outline=INK, width=PEN)
pen.text((960, 1890), "OUT", font=font, fill=INK)
pen.text((2000, 620), "+5V", font=font, fill=INK)

# Through the scanner: a slight tilt, soft edges, sensor noise (seeded, so
# that every run draws the same page).
page = page.rotate(0.4, resample=Image.BICUBIC, fillcolor=PAPER)
page = page.filter(ImageFilter.GaussianBlur(1.3))
noise = numpy.random.default_rng(28).normal(0, 6, (H, W, 1))
pixels = numpy.asarray(page, dtype=numpy.float32) + noise
page = Image.fromarray(numpy.clip(pixels, 0, 255).astype(numpy.uint8), "RGB")
page.save(sys.argv[1])
