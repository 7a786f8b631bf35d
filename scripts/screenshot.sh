#!/usr/bin/env bash
# Runs the window on a virtual X display, opens a picture through the Open
# dialog, thins it, and takes a screenshot after each step, to check how the
# window and its Japanese texts render.
#
#   scripts/screenshot.sh [picture] [output-folder]
#
# Without a picture it draws a sample (black text on white). Shots go to
# /tmp/corvanel-shots unless told otherwise. Needs Xvfb, xdotool and
# ImageMagick: apt-get install xvfb xdotool imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${CORVANEL:-build/app/corvanel}
out=${2:-/tmp/corvanel-shots}
mkdir -p "$out"
if [ $# -ge 1 ]; then
  picture=$(realpath "$1")
else
  picture=$out/sample.bmp
  convert -size 260x110 xc:white -font DejaVu-Sans-Bold -pointsize 72 -fill black \
    -annotate +12+84 'Thin' -type TrueColor BMP3:"$picture"
fi

display=:$((50 + RANDOM % 40))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp &
xvfb=$!
app=
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
"$program" &
app=$!
sleep 2

# With no window manager the window stands at its stored place, 185, 198;
# Open is at 0, 24 inside it and Thin at 0, 64.
shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
shot 1-start
xdotool mousemove 225 239 click 1
sleep 1
shot 2-open-dialog
xdotool type --delay 10 "$picture"
xdotool key Return
sleep 1
shot 3-opened
# A picture that is not 24-bit brings the confirmation box first.
if xdotool search --name '^確認$' >/dev/null 2>&1; then
  mv "$out/3-opened.png" "$out/3-confirmation.png"
  xdotool key Return
  sleep 1
  shot 3-opened
fi
xdotool mousemove 225 279 click 1
sleep 2
shot 4-thinned
