#!/usr/bin/env bash
# Measures time and peak memory of corvanel-thin on pictures of hostile and
# of honest size; figures for the notes, never part of the test suite (each
# honest picture needs about a gigabyte of memory and 0.8 GB of disk).
#   fuzz/hostile_sizes.sh [corvanel-thin] [corvanel-bench]
# defaults: build/cli/corvanel-thin and build/bench/corvanel-bench. Needs
# /usr/bin/time and Pillow (/usr/bin/python3); writes about 2.3 GB into a
# temporary folder and removes it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
thin="$(realpath "${1:-$root/build/cli/corvanel-thin}")"
bench="$(realpath "${2:-$root/build/bench/corvanel-bench}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Headers of 60000 x 60000 pixels followed by a few bytes of data.
/usr/bin/python3 - <<'EOF'
import io, struct
from PIL import Image

side = 60000
info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, 0, 2835, 2835, 0, 0)
pixels = bytes(range(16))
head = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
open("hostile-60000.bmp", "wb").write(head + info + pixels)

def jpeg(progressive):
    out = io.BytesIO()
    Image.new("RGB", (64, 64), (90, 140, 200)).save(out, "JPEG", progressive=progressive)
    data = bytearray(out.getvalue())
    sof = data.index(b"\xff\xc2" if progressive else b"\xff\xc0")
    data[sof + 5:sof + 9] = struct.pack(">HH", side, side)
    return bytes(data[:data.index(b"\xff\xda") + 24])

open("hostile-60000.jpg", "wb").write(jpeg(False))
open("hostile-60000-progressive.jpg", "wb").write(jpeg(True))
EOF

"$bench" --picture line 16000 honest-16000.bmp
cjpeg -quality 90 honest-16000.bmp >honest-16000.jpg

measure() {  # label, arguments of corvanel-thin
  local label="$1"
  shift
  local status=0
  /usr/bin/time -f "%e %M" -o time.txt "$thin" "$@" 2>/dev/null || status=$?
  awk -v label="$label" -v status="$status" \
    'END { printf "%-44s exit %d  %8.2f s  %8.1f MiB peak\n", label, status, $1, $2 / 1024 }' time.txt
  rm -f out.bmp
}

for file in hostile-60000.bmp hostile-60000.jpg hostile-60000-progressive.jpg; do
  measure "$file ($(stat -c %s "$file") bytes)" "$file" out.bmp
done
measure "honest-16000.bmp, load and save" --no-thin honest-16000.bmp out.bmp
measure "honest-16000.bmp, load, thin, save" honest-16000.bmp out.bmp
measure "honest-16000.jpg, load, thin, save" honest-16000.jpg out.bmp
# Small 1-bit files that load as big, nearly black pictures needing millions
# of passes (bench/data, from bench/make_hostile_pictures.py).
for file in "$root"/bench/data/*.bmp; do
  measure "$(basename "$file") ($(stat -c %s "$file") bytes), thin" "$file" out.bmp
done
