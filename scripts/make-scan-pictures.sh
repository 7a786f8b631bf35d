#!/usr/bin/env bash
# Makes the README's pictures of a scan under uneven light, in docs/:
#   scan-before.png   a page of text and a sketch lit from one corner
#                     (scripts/make-scan.py, a fixed seed)
#   scan-default.png  corvanel-thin's default result: one threshold for the
#                     whole page, so the dim paper turns to black slabs
#   scan-clean.png    corvanel-thin --threshold sauvola --despeckle 20
#                     --fill-holes 20 --prune 8
#
#   scripts/make-scan-pictures.sh [build-folder]     (default: build)
#
# Needs a built tree and Pillow and NumPy for /usr/bin/python3.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
thin="$build/cli/corvanel-thin"
mkdir -p docs

/usr/bin/python3 scripts/make-scan.py 480 360 docs/scan-before.png
"$thin" docs/scan-before.png docs/scan-default.png
"$thin" --threshold sauvola --despeckle 20 --fill-holes 20 --prune 8 docs/scan-before.png \
  docs/scan-clean.png
