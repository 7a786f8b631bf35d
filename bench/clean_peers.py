#!/usr/bin/python3
"""The steps for real scans, timed in one run on a 4096 x 4096 line drawing
under uneven light (scripts/make-scan.py --drawing):

1. corvanel-clean-bench on it (the picture as a JPEG file, as cameras write): Sauvola's binarisation at several windows
   and the clean-up of specks and holes, each against the fixed-threshold
   binarisation;
2. the whole command line, corvanel-thin --threshold sauvola --despeckle 20
   --fill-holes 20 --prune 8, load to save,
   against the same pipeline written with scikit-image in this one Python
   process: Pillow reads the file, threshold_sauvola (window 25, k 0.2,
   r 128) on the blue channel, remove_small_objects (8-connected),
   remove_small_holes (4-connected), skeletonize, Pillow writes the PNG
   (scikit-image has no pruning: its side does one step fewer);
3. with --a0, the A0 drawing at 600 dpi (bench/make_drawings.py, 19866 x
   28086) through corvanel-thin with every option but --invert, under
   /usr/bin/time -v: the time and the peak memory, beside the default run
   and Sauvola's alone.

    clean_peers.py [--build DIR] [--work DIR] [--rounds N] [--a0]

Each figure of 2 is the best of the rounds: other work on the machine only
ever makes a run slower.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
SIDE = 4096


def clean_options():
    return ["--threshold", "sauvola", "--despeckle", "20", "--fill-holes", "20", "--prune", "8"]


def best_seconds(call, rounds):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def scikit_image_steps(level):
    from skimage.filters import threshold_sauvola
    from skimage.morphology import remove_small_holes, remove_small_objects, skeletonize
    mask = level <= threshold_sauvola(level, window_size=25, k=0.2, r=128)
    mask = remove_small_objects(mask, 20, connectivity=2)
    mask = remove_small_holes(mask, 20, connectivity=1)
    return skeletonize(mask)


def scikit_image_pipeline(path, out):
    level = np.asarray(Image.open(path).convert("RGB"))[..., 2]
    Image.fromarray(~scikit_image_steps(level)).save(out)


def steps_seconds(thin, options, picture, out):
    """corvanel-thin's own steps, load and save left out, from --timings."""
    run = subprocess.run([thin, "--timings"] + options + [picture, out], capture_output=True,
                         text=True, check=True)
    steps = re.findall(r"^(\S+)\s+([\d.]+) ms", run.stderr, re.M)
    return sum(float(ms) for step, ms in steps if step not in ("load", "save")) / 1000


def time_v(command):
    """Wall seconds and peak resident MiB of one run under /usr/bin/time -v."""
    run = subprocess.run(["/usr/bin/time", "-v"] + command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", run.stderr)
    hours, minutes, seconds = wall.groups()
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
    return int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds), peak / 1024


def a0(thin, work):
    path = os.path.join(work, "a0.tif")
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "make_drawings.py"), "19866", "28086",
                        path], check=True)
    out = os.path.join(work, "a0-lines.tif")
    every = ["--channel", "grey", "--edge", "white"] + clean_options()
    print("\nA0 at 600 dpi, 19866 x 28086 (558 million pixels), TIFF G4 in and out")
    print(f"{'options':58} {'s':>7} {'peak MiB':>9}")
    for options in ([], ["--threshold", "sauvola"], every):
        seconds, peak = time_v([thin] + options + [path, out])
        print(f"{' '.join(options) or '(default)':58} {seconds:7.1f} {peak:9.0f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--work", default=None)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--a0", action="store_true")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="corvanel-clean-")
    os.makedirs(work, exist_ok=True)
    thin = os.path.join(args.build, "cli", "corvanel-thin")
    picture = os.path.join(work, f"drawing-{SIDE}.jpg")  # a scan, as a camera writes it
    if not os.path.exists(picture):
        subprocess.run([sys.executable, os.path.join(TOP, "scripts", "make-scan.py"), str(SIDE),
                        str(SIDE), picture, "--drawing"], check=True)

    subprocess.run([os.path.join(args.build, "bench", "corvanel-clean-bench"), picture], check=True)

    options = clean_options()
    ours = best_seconds(lambda: subprocess.run(
        [thin] + options + [picture, os.path.join(work, "ours.png")], check=True), args.rounds)
    theirs = best_seconds(lambda: scikit_image_pipeline(picture, os.path.join(work, "theirs.png")),
                          args.rounds)
    print(f"\nthe whole pipeline, {SIDE} x {SIDE} JPEG to PNG, best of {args.rounds}")
    print(f"  corvanel-thin {' '.join(options):45} {ours * 1000:9.0f} ms")
    print(f"  scikit-image in one Python process {'':24} {theirs * 1000:9.0f} ms")
    print(f"  scikit-image / corvanel-thin {'':30} {theirs / ours:9.1f} x")
    # The same without reading and writing the files, which both leave to
    # libjpeg-turbo and zlib.
    level = np.asarray(Image.open(picture).convert("RGB"))[..., 2]
    ours = min(steps_seconds(thin, options, picture, os.path.join(work, "ours.png"))
               for _ in range(args.rounds))
    theirs = best_seconds(lambda: scikit_image_steps(level), args.rounds)
    print("the steps alone (binarise to thin), the files read and written apart")
    print(f"  corvanel-thin, from --timings {'':29} {ours * 1000:9.0f} ms")
    print(f"  scikit-image {'':46} {theirs * 1000:9.0f} ms")
    print(f"  scikit-image / corvanel-thin {'':30} {theirs / ours:9.1f} x")
    if args.a0:
        a0(thin, work)


if __name__ == "__main__":
    main()
