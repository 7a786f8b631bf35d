#!/usr/bin/env bash
# Makes the README's pictures in docs/:
#   before.png  a pen drawing as a scanner gives it (paper tone, blur, noise,
#               specks, a slight tilt, JPEG), drawn here from a fixed seed
#   after.png   the same scan thinned by corvanel-thin
#   window.png  the window under Xvfb with a smaller copy of the scan thinned,
#               driven by scripts/screenshot.sh
#   window-fitted.png       an A4 circuit diagram scanned at 300 dpi (drawn
#               by scripts/draw-circuit-page.py), thinned, fitted to the window
#   window-over-opened.png  the same result in red over the scan, zoomed in
#               with Ctrl + wheel on a junction, driven by
#               scripts/screenshot-views.sh
#
#   scripts/make-readme-pictures.sh [build-folder]     (default: build)
#
# Needs a built tree, Pillow for /usr/bin/python3, ImageMagick, Xvfb, xdotool
# and x11-utils: scripts/install-deps.sh --pictures installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
work=$(mktemp -d /tmp/corvanel-readme.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p docs

# --- the drawing, as scanned ---------------------------------------------------
/usr/bin/python3 - "$work/scan.jpg" <<'EOF'
import math
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

W, H = 480, 320
PAPER = (238, 233, 218)
INK = (38, 40, 58)
rng = random.Random(20261215)

page = Image.new("RGB", (W, H), PAPER)
pen = ImageDraw.Draw(page)


def stroke(points, width=11):
    """A marker stroke through the points: a little shaky, round at the ends."""
    shaky = [(x + rng.uniform(-1.5, 1.5), y + rng.uniform(-1.5, 1.5)) for x, y in points]
    w = width + rng.randint(-1, 1)
    pen.line(shaky, fill=INK, width=w, joint="curve")
    for x, y in (shaky[0], shaky[-1]):
        pen.ellipse((x - w / 2, y - w / 2, x + w / 2, y + w / 2), fill=INK)


def curve(cx, cy, rx, ry, start, end, width=11, steps=40):
    """An elliptic arc from start to end degrees, as one stroke."""
    angles = [math.radians(start + (end - start) * i / steps) for i in range(steps + 1)]
    stroke([(cx + rx * math.cos(a), cy + ry * math.sin(a)) for a in angles], width)


# The ground.
stroke([(18, 276), (120, 272), (240, 279), (360, 271), (462, 276)], 9)
# A house: walls, roof, door, a round window.
stroke([(62, 274), (64, 172), (180, 170), (178, 274)])
stroke([(48, 180), (121, 112), (194, 178)], 13)
stroke([(106, 274), (106, 222), (136, 221), (137, 274)], 9)
curve(150, 196, 12, 12, 0, 360, 8)
# A tree: trunk and a round crown.
stroke([(292, 274), (296, 214)], 15)
stroke([(296, 232), (318, 212)], 8)
curve(296, 170, 44, 46, 100, 440, 12)
# The sun and its rays.
curve(406, 72, 26, 26, 0, 360, 10)
for k in range(8):
    a = math.radians(k * 45 + 10)
    stroke([(406 + 40 * math.cos(a), 72 + 40 * math.sin(a)),
            (406 + 58 * math.cos(a), 72 + 58 * math.sin(a))], 8)
# The word for what the program does.
font = ImageFont.truetype("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 66)
pen.text((118, 18), "細線化", font=font, fill=INK)

# Through the scanner: a slight tilt, soft edges, a shadow along the left
# edge, sensor noise, and a few specks of dust.
page = page.rotate(0.8, resample=Image.BICUBIC, fillcolor=PAPER)
page = page.filter(ImageFilter.GaussianBlur(1.1))
pixels = page.load()
for y in range(H):
    for x in range(W):
        shade = 0.86 + 0.14 * min(1.0, x / 60)
        noise = rng.gauss(0, 5)
        pixels[x, y] = tuple(max(0, min(255, round(c * shade + noise))) for c in pixels[x, y])
pen = ImageDraw.Draw(page)
for _ in range(40):
    x, y, r = rng.uniform(0, W), rng.uniform(0, H), rng.uniform(0.6, 2.2)
    pen.ellipse((x - r, y - r, x + r, y + r), fill=(70, 68, 72))
page.save(sys.argv[1], quality=82)
EOF

# PNG files without creation times, so that a rerun changes nothing that
# did not change.
png=(-strip -define 'png:exclude-chunk=date,time')

# --- before and after ----------------------------------------------------------
"$build/cli/corvanel-thin" "$work/scan.jpg" "$work/after.bmp"
convert "$work/scan.jpg" "${png[@]}" docs/before.png
convert "$work/after.bmp" "${png[@]}" docs/after.png

# --- the window -------------------------------------------------------------------
# The window shows a picture unscaled in a 289 x 217 area, so it gets a
# smaller copy of the scan, as a 24-bit bitmap (what its Open dialog lists).
convert "$work/scan.jpg" -resize 289x217 -type TrueColor BMP3:"$work/window.bmp"
CORVANEL=$build/app/corvanel scripts/screenshot.sh "$work/window.bmp" "$work/shots" >/dev/null
# No window manager runs, so the window stands undecorated on the black
# root window: trimming the black leaves the window.
convert "$work/shots/5-thinned.png" -trim +repage "${png[@]}" docs/window.png

# --- the zoom and the result against the scan -------------------------------------
# The page is bigger than the screen, so it opens fitted; the junction the
# second shot zooms in on is at (1240, 1400) of the page, seven turns of the
# wheel away.
/usr/bin/python3 scripts/draw-circuit-page.py "$work/circuit.bmp"
CORVANEL=$build/app/corvanel scripts/screenshot-views.sh "$work/circuit.bmp" 1240 1400 7 \
  "$work/views" >/dev/null
convert "$work/views/1-fitted.png" -trim +repage "${png[@]}" docs/window-fitted.png
# The buttons and the junction, without the rest of the screen.
convert "$work/views/2-over-opened.png" -crop 960x720+0+0 +repage "${png[@]}" \
  docs/window-over-opened.png

ls -l docs/before.png docs/after.png docs/window.png docs/window-fitted.png \
  docs/window-over-opened.png
