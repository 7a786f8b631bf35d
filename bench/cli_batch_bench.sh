#!/bin/bash
# Times corvanel-thin on a batch of 200 line drawings of 1024 x 1024 pixels
# (PNG in, BMP out): one run with --output-dir and --jobs 2 against a shell
# loop of one run per file, in turns, several rounds; prints each round's
# times and the ratio loop / batch (the aim is at least 1.5), then the range
# of the ratios.
#
#   bench/cli_batch_bench.sh [ROUNDS] [BUILD]     (defaults: 3, build)
set -euo pipefail

rounds=${1:-3}
build=${2:-build}
here=$(cd "$(dirname "$0")" && pwd)
thin=$(cd "$build" && pwd)/cli/corvanel-thin
[ -x "$thin" ] || { echo "no $thin: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_drawings.py" 1024 1024 "$work/in" 200

now() { date +%s.%N; }

batch() {
    rm -rf "$work/batch" && mkdir "$work/batch"
    "$thin" --jobs 2 --output-dir "$work/batch" "$work"/in/*.png 2>/dev/null
}

loop() {
    rm -rf "$work/loop" && mkdir "$work/loop"
    for f in "$work"/in/*.png; do
        "$thin" "$f" "$work/loop/$(basename "$f" .png).bmp"
    done
}

ratios=()
printf '%-6s %10s %10s %8s\n' round "batch s" "loop s" ratio
for ((r = 1; r <= rounds; ++r)); do
    t0=$(now); batch; t1=$(now); loop; t2=$(now)
    b=$(awk -v a="$t0" -v z="$t1" 'BEGIN { print z - a }')
    l=$(awk -v a="$t1" -v z="$t2" 'BEGIN { print z - a }')
    ratio=$(awk -v b="$b" -v l="$l" 'BEGIN { print l / b }')
    ratios+=("$ratio")
    printf '%-6s %10.2f %10.2f %7.2fx\n' "$r" "$b" "$l" "$ratio"
done
# The two ways must have written the same files.
if ! diff -r "$work/batch" "$work/loop" >/dev/null; then
    echo "the batch and the loop wrote different files" >&2
    exit 1
fi
printf '%s\n' "${ratios[@]}" | sort -g | awk '
    NR == 1 { low = $1 } { high = $1 }
    END { printf "loop / batch with --jobs 2: %.2fx to %.2fx over %d rounds (aim: at least 1.5x)\n", low, high, NR }'
