#!/usr/bin/env bash
# Makes docs/centre-lines.png for the README: a pen drawing thinned by
# corvanel-thin (left) beside its centre lines written as SVG and drawn by
# rsvg-convert (right), the SVG's paths in colours so each stroke shows.
#
#   scripts/make-vector-picture.sh [build-folder]     (default: build)
#
# Needs a built tree, Pillow for /usr/bin/python3 and rsvg-convert
# (librsvg2-bin); scripts/install-deps.sh installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
work=$(mktemp -d /tmp/corvanel-vectors.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p docs

# A drawing of pen strokes: a house, a sun, a path, a few dots.
/usr/bin/python3 - "$work/drawing.png" <<'PY'
import sys
from PIL import Image, ImageDraw

page = Image.new("RGB", (320, 220), "white")
pen = ImageDraw.Draw(page)
pen.rectangle((60, 100, 170, 190), outline="black", width=7)
pen.line((50, 108, 115, 45, 180, 108), fill="black", width=7, joint="curve")
pen.rectangle((100, 140, 130, 190), outline="black", width=5)
pen.ellipse((225, 30, 275, 80), outline="black", width=6)
for dx, dy in ((0, -1), (1, 0), (0, 1), (-1, 0), (0.7, 0.7), (-0.7, 0.7), (0.7, -0.7), (-0.7, -0.7)):
    pen.line((250 + 35 * dx, 55 + 35 * dy, 250 + 48 * dx, 55 + 48 * dy), fill="black", width=4)
pen.line((170, 190, 230, 160, 300, 175), fill="black", width=6, joint="curve")
for x in (200, 240, 280):
    pen.ellipse((x, 200, x + 5, 205), fill="black")
page.save(sys.argv[1], dpi=(150, 150))
PY

"$build/cli/corvanel-thin" "$work/drawing.png" "$work/thinned.png"
"$build/cli/corvanel-thin" --join --simplify 0.7 "$work/drawing.png" "$work/lines.svg"
# Each path in its own colour, so that the strokes --join made can be told.
/usr/bin/python3 - "$work/lines.svg" <<'PY'
import itertools
import re
import sys

colours = itertools.cycle(["#c0392b", "#2471a3", "#229954", "#b9770e", "#7d3c98", "#17202a"])
text = open(sys.argv[1]).read()
text = re.sub(r"<path ", lambda m: f'<path stroke="{next(colours)}" ', text)
text = text.replace('stroke-width="1"', 'stroke-width="2"')
open(sys.argv[1], "w").write(text)
PY
rsvg-convert -b white -w 640 -h 440 -o "$work/lines.png" "$work/lines.svg"

/usr/bin/python3 - "$work/thinned.png" "$work/lines.png" docs/centre-lines.png <<'PY'
import sys
from PIL import Image

thinned = Image.open(sys.argv[1]).convert("RGB").resize((640, 440), Image.NEAREST)
lines = Image.open(sys.argv[2]).convert("RGB")
both = Image.new("RGB", (640 * 2 + 20, 440), (200, 200, 200))
both.paste(thinned, (0, 0))
both.paste(lines, (660, 0))
both.save(sys.argv[3], optimize=True)
PY
echo "wrote docs/centre-lines.png"
