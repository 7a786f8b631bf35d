#!/usr/bin/env bash
# Times Corvanel's thinning beside scikit-image, OpenCV and Leptonica on the bench
# pictures, runs corvanel-bench, and runs corvanel-thin on line drawings from
# 1024 to 16384 pixels a side, plotting the times to docs/scale.png.
#
#   bash bench/peers/run.sh [options of bench/peers/peers.py]
#
# e.g. --skip-scale, --skip-peers, --skip-bench, --scale-sides 1024,2048,
# --wait-load 0 (do not wait for a quiet machine), --budget SECONDS,
# --before BUILD (another build folder, e.g. of an older commit, whose engine
# is timed beside this one on the peer pictures).
#
# Environment: CORVANEL_PEERS_BUILD (build folder to use), CORVANEL_PEERS_WORK
# (folder for the generated pictures, each removed once measured; about
# 2.5 GB of free disk is needed for the 16384 picture).
#
# The libraries compared against are installed here, only for this bench:
# the project itself never needs them.
set -euo pipefail
cd "$(dirname "$0")/../.."

python=/usr/bin/python3

# With the project's packages, which the build below needs anyway.
bash scripts/install-deps.sh python3-skimage python3-opencv libopencv-contrib-dev python3-matplotlib \
  libleptonica-dev

# A fresh clone builds the project the usual way. Where build/ exists, others
# may be using it, so the programs are built apart in build-peers/; either way
# the build is brought up to date, so a rerun times the engine as it is now.
# corvanel-peers-leptonica is configured only where Leptonica is installed,
# so a build folder made before is configured again.
targets=(corvanel-bench corvanel-thin corvanel-peers-time corvanel-peers-leptonica)
if [ -n "${CORVANEL_PEERS_BUILD:-}" ]; then
  build=$CORVANEL_PEERS_BUILD
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" >/dev/null
  else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANEL_WINDOW=OFF
  fi
  cmake --build "$build" -j2 --target "${targets[@]}"
elif [ ! -d build ]; then
  build=build
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j2
else
  build=build-peers
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" >/dev/null
  else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANEL_WINDOW=OFF
  fi
  cmake --build "$build" -j2 --target "${targets[@]}"
fi

if [ -n "${CORVANEL_PEERS_WORK:-}" ]; then
  # A folder given is left in place; peers.py removes each picture it made.
  work=$CORVANEL_PEERS_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/corvanel-peers.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
df -h "$work" | tail -1 | awk '{print "free disk for the pictures: " $4 " in " $6}'

"$python" bench/peers/peers.py --build "$build" --work "$work" \
  --plot docs/scale.png --results "$build/peers-results.md" "$@"
cmake --build "$build" -j2 --target corvanel_python && "$python" bench/peers/python_peers.py --build "$build" --work "$work" "$@"
