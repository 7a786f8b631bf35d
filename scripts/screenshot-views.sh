#!/usr/bin/env bash
# Runs the window on a virtual X display of 1280 x 1024, opens a picture
# bigger than the screen (it opens fitted), thins it, and takes two
# screenshots: the thinned page fitted to the window, and the result in red
# over the opened picture (R) zoomed in with Ctrl + wheel on a point of the
# picture.
#
#   scripts/screenshot-views.sh PICTURE X Y NOTCHES [output-folder]
#
# X, Y: the point of the picture (in its pixels) to zoom in on; NOTCHES: how
# many turns of the wheel. Shots go to /tmp/corvanel-views unless told
# otherwise: 1-fitted.png, 2-over-opened.png. Needs Xvfb, xdotool, x11-utils
# and ImageMagick: scripts/install-deps.sh --pictures installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${CORVANEL:-build/app/corvanel}
picture=$(realpath "$1")
px=$2
py=$3
notches=$4
out=${5:-/tmp/corvanel-views}
mkdir -p "$out"
width=$(identify -format '%w' "$picture")

source "$(dirname "$0")/xvfb-window.sh"
# The main window's place and size on the screen (no window manager runs,
# so it has no frame).
geometry() { eval "$(xdotool search --name '^Corvanel$' getwindowgeometry --shell)"; }
click() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  geometry
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}
# The progress box has the program's title as its caption, as the main
# window has: two windows of that name while it shows.
busy() { [ "$(xdotool search --name '^Corvanel$' 2>/dev/null | wc -l)" -gt 1 ]; }

click 40 40
sleep 1
xdotool type --delay 10 "$picture"
xdotool key Return
sleep 3
click 40 80
sleep 1
for _ in $(seq 600); do
  busy || break
  sleep 0.2
done
# The level shown at opening has gone by now.
sleep 2
shot 1-fitted

X=0 Y=0 WIDTH=0 HEIGHT=0 SCREEN=0 WINDOW=0
geometry
# Where the point is on the screen, at the fitted level.
shown=$((WIDTH - 88))
sx=$((X + 88 + px * shown / width))
sy=$((Y + py * shown / width))
xdotool key r
xdotool mousemove "$sx" "$sy"
for _ in $(seq "$notches"); do
  xdotool keydown ctrl click 4 keyup ctrl
  sleep 0.3
done
# The pointer out of the way, once the level has gone from the corner.
xdotool mousemove 1279 1023
sleep 2
shot 2-over-opened
