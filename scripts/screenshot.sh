#!/usr/bin/env bash
# Runs the window on a virtual X display of 1280 x 1024, opens a picture
# through the Open dialog, thins it, and takes a screenshot after each step,
# to check how the window and its Japanese texts render.
#
#   scripts/screenshot.sh [picture] [output-folder]
#   scripts/screenshot.sh --a4 [output-folder]
#   scripts/screenshot.sh --dark-a4 [output-folder]
#
# Without a picture it draws a sample (black text on white). --a4 draws a
# page of text as a scanner gives it at 300 dpi (2480 x 3508 pixels);
# --dark-a4 a page of light text on dark ground at 600 dpi (4960 x 7016),
# whose thinning takes long enough for the progress box to show. Shots go to
# /tmp/corvanel-shots unless told otherwise:
#   1-start, 2-open-dialog, 3-confirmation (only for a picture that is not
#   24-bit), 3-opened, 4-thinning-1, -2 … (while the progress box shows),
#   5-thinned.
# Needs Xvfb, xdotool, x11-utils, ImageMagick and Pillow for /usr/bin/python3:
# scripts/install-deps.sh --pictures installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${CORVANEL:-build/app/corvanel}
out=${2:-/tmp/corvanel-shots}
mkdir -p "$out"

# An A4 page of text and figures, through a scanner: paper tone, a slight
# tilt, soft edges and sensor noise. Arguments: file, dots per inch, and
# "dark" for light text on dark ground.
draw_a4() {
  /usr/bin/python3 - "$@" <<'EOF'
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

path, dpi, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
scale = dpi / 300
W, H = round(2480 * scale), round(3508 * scale)
PAPER, INK = (236, 232, 220), (34, 36, 52)
if kind == "dark":
    PAPER, INK = INK, PAPER
rng = random.Random(14)
gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
title = ImageFont.truetype(gothic, round(110 * scale))
body = ImageFont.truetype(gothic, round(50 * scale))
margin = round(240 * scale)

page = Image.new("RGB", (W, H), PAPER)
pen = ImageDraw.Draw(page)
pen.text((margin, round(220 * scale)), "細線化の試験用原稿", font=title, fill=INK)
words = ("画像 黒 白 線 幅 一 画素 走査 条件 連結 端点 境界 保存 開く 細線化 "
         "Hilditch thinning skeleton").split()
y = round(460 * scale)
for line in range(38):
    x = margin
    while True:
        word = rng.choice(words)
        advance = pen.textlength(word + " ", font=body)
        if x + advance > W - margin:
            break
        pen.text((x, y), word, font=body, fill=INK)
        x += advance
    y += round(72 * scale)
# A row of rings and a rule under them: figures with broad strokes.
for k in range(6):
    x0, y0 = round((300 + k * 330) * scale), round(3070 * scale)
    size = round(260 * scale)
    pen.ellipse((x0, y0, x0 + size, y0 + size - round(20 * scale)), outline=INK,
                width=round(28 * scale))
pen.line((margin, round(3400 * scale), W - margin, round(3400 * scale)), fill=INK,
         width=round(18 * scale))

page = page.rotate(0.5, resample=Image.BICUBIC, fillcolor=PAPER)
page = page.filter(ImageFilter.GaussianBlur(1.2 * scale))
noise = Image.effect_noise((W, H), 12).convert("RGB")
page = ImageChops.add(page, noise, scale=1.0, offset=-128)
page.save(path)
EOF
}

case ${1:-} in
  --a4) picture=$out/a4-scan.bmp; draw_a4 "$picture" 300 light ;;
  --dark-a4) picture=$out/dark-a4-scan.bmp; draw_a4 "$picture" 600 dark ;;
  "")
    picture=$out/sample.bmp
    convert -size 260x110 xc:white -font DejaVu-Sans-Bold -pointsize 72 -fill black \
      -annotate +12+84 'Thin' -type TrueColor BMP3:"$picture"
    ;;
  *) picture=$(realpath "$1") ;;
esac

# The progress box's caption: the program's title, its file name up to the
# first "." with every letter after the first in lower case.
name=$(basename "$program")
name=${name%%.*}
rest=${name:1}
title=${name:0:1}${rest,,}

source "$(dirname "$0")/xvfb-window.sh"
# Clicks a button of the main window, given its place in the client area
# (Open 0, 24; Thin 0, 64). No window manager runs, so the window has no
# frame, but it moves when it grows past the screen.
click() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool search --name '^Corvanel$' getwindowgeometry --shell)"
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}
box_shows() { xwininfo -root -tree | grep -q "\"$title\": (\""; }

shot 1-start
click 40 40
sleep 1
shot 2-open-dialog
xdotool type --delay 10 "$picture"
xdotool key Return
sleep 2
# A picture that is not 24-bit brings the confirmation box first.
if xdotool search --name '^確認$' >/dev/null 2>&1; then
  shot 3-confirmation
  xdotool key Return
  sleep 1
fi
shot 3-opened

click 40 80
# The progress box comes after half a second of thinning; while it shows, a
# shot every 0.3 seconds.
for _ in $(seq 20); do
  sleep 0.1
  box_shows && break
done
shots=0
while box_shows; do
  shots=$((shots + 1))
  shot 4-thinning-$shots
  sleep 0.3
done
sleep 1
shot 5-thinned
