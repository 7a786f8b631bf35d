#!/usr/bin/env bash
# save-torture.sh BUILD_DIR: kills corvanel-thin at random moments while it
# saves an 8000 x 8000 picture (192 MB) over an old one, and checks after
# each kill that OUTPUT is the whole old file or the whole new one and that
# no temporary file is left: 20 times with SIGKILL, then twice each with
# SIGINT, SIGTERM and SIGHUP on a "file system without unnamed files"
# (refuse-unnamed-files), where the writer falls back to a named temporary
# file that it must remove on those signals.
set -euo pipefail

build=$(cd "${1:?usage: save-torture.sh BUILD_DIR}" && pwd)
thin=$build/cli/corvanel-thin
refuse=$build/tests/tools/refuse-unnamed-files
work=$(mktemp -d "${TMPDIR:-/tmp}/corvanel-torture.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"

# Two 24-bit pictures of the same size that differ in every row; --no-thin
# writes the input back byte for byte, so the new OUTPUT is the input.
/usr/bin/python3 - "$work" <<'EOF'
import struct, sys
width = height = 8000
row = width * 3
def picture(seed):
    header = b"BM" + struct.pack("<IHHI", 54 + row * height, 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row * height, 0, 0, 0, 0)
    line = bytes((i * 7 + seed) % 251 for i in range(row))
    return header + line * height
open(sys.argv[1] + "/new.bmp", "wb").write(picture(1))
open(sys.argv[1] + "/old.bmp", "wb").write(picture(2))
EOF

# How long a save takes here, from a whole run after one that warms the
# cache.
for _ in 1 2; do
    timings=$("$thin" --no-thin --timings "$work/new.bmp" "$work/out/picture.bmp" 2>&1)
done
cmp -s "$work/new.bmp" "$work/out/picture.bmp" || { echo "save-torture: the reference run wrote another file"; exit 1; }
save_ms=$(awk '$1 == "save" { print int($2) }' <<<"$timings")
echo "save-torture: a save takes ${save_ms} ms"

failures=0
kept_old=0
saw_named=0

# Waits until process $1 has its new file open in the output folder: the
# save has begun.
wait_for_save() {
    for _ in $(seq 3000); do
        if ls -l "/proc/$1/fd" 2>/dev/null | grep -q -- "$work/out/"; then return 0; fi
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.005
    done
    return 1
}

# One run killed by $1 at a random moment of its save, under the command
# prefix in $2; then the checks.
torture() {
    local signal=$1 prefix=$2
    cmp -s "$work/old.bmp" "$work/out/picture.bmp" || cp "$work/old.bmp" "$work/out/picture.bmp"
    # A shell starts background commands with SIGINT ignored; the program
    # must meet the signals as it would from a terminal.
    env --default-signal=INT,TERM,HUP $prefix "$thin" --no-thin "$work/new.bmp" "$work/out/picture.bmp" &
    local pid=$!
    wait_for_save "$pid" || echo "save-torture: the save was not seen to begin"
    if ls -A "$work/out" | grep -q '^\.corvanel-'; then saw_named=$((saw_named + 1)); fi
    # Anywhere in the save, its syncs and its rename included.
    local delay_ms=$((RANDOM % (save_ms * 6 / 5 + 1)))
    sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
    kill -s "$signal" "$pid" 2>/dev/null || true
    { wait "$pid"; } 2>/dev/null || true

    local left
    left=$(ls -A "$work/out")
    if [ "$left" != "picture.bmp" ]; then
        echo "save-torture: FAIL ($signal after ${delay_ms} ms): the folder holds:" $left
        failures=$((failures + 1))
    fi
    if cmp -s "$work/old.bmp" "$work/out/picture.bmp"; then
        kept_old=$((kept_old + 1))
    elif ! cmp -s "$work/new.bmp" "$work/out/picture.bmp"; then
        echo "save-torture: FAIL ($signal after ${delay_ms} ms): OUTPUT is neither the old nor the new file"
        failures=$((failures + 1))
    fi
    rm -f "$work"/out/.corvanel-*
}

for _ in $(seq 20); do torture KILL ""; done
for signal in INT TERM HUP INT TERM HUP; do torture "$signal" "$refuse"; done

echo "save-torture: 26 runs killed, $kept_old left the old file, the named temporary file seen in $saw_named"
# Kills that all came after the save would prove nothing.
if [ "$kept_old" -eq 0 ]; then
    echo "save-torture: FAIL: no kill came during a save"
    failures=$((failures + 1))
fi
if [ "$saw_named" -eq 0 ]; then
    echo "save-torture: FAIL: the named fallback was never seen at work"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
