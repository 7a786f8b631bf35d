#!/usr/bin/env bash
# The skeleton graph, centre lines and SVG against the thinning, on the
# 4096 x 4096 line drawing and the A0 drawing at 600 dpi of
# make_drawings.py, and skan's Skeleton + summarize on the same skeletons.
#
#   bench/graph_bench.sh [build folder, default build] [runs, default 3]
#
# skan is not a Debian package: set SKAN to the src folder of a checkout of
# its source to compare (it runs on Debian's python3-numpy, -scipy, -pandas,
# -numba and -skimage); without SKAN that part says so and is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
work=$(mktemp -d /tmp/corvanel-graph-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 bench/make_drawings.py 4096 4096 "$work/line-4096.png"
/usr/bin/python3 bench/make_drawings.py 19866 28087 "$work/a0-600dpi.tif"
"$build/bench/corvanel-graph-bench" --runs "$runs" --skeletons "$work" \
  "$work/line-4096.png" "$work/a0-600dpi.tif"
PYTHONPATH="$build/python" /usr/bin/python3 bench/skan_compare.py \
  "$work/line-4096.pbm" "$work/a0-600dpi.pbm"
