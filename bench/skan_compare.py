#!/usr/bin/python3
"""Times skan's Skeleton + summarize against corvanel.skeleton_graph +
to_pandas on the same skeletons, in one process, and prints the ratio.

    SKAN=/path/to/skan/src skan_compare.py SKELETON.pbm...

skan is not a Debian package: SKAN names a checkout of its source (its
src folder), run on Debian's NumPy, SciPy, pandas, numba and scikit-image.
The skeletons are the PBM files corvanel-graph-bench --skeletons writes.
Each library's branch count is printed beside its time; they differ where
the libraries read junctions differently (skan keeps every junction pixel
a node of its own).
"""

import os
import sys
import time

import numpy as np
from PIL import Image

import corvanel

sys.path.insert(0, os.environ.get("SKAN", ""))
try:
    import skan
    from skan import Skeleton, summarize
except ImportError as error:
    skan = None
    why = str(error)


def best_of(runs, work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    return min(times), max(times), result


def main(files):
    if skan is None:
        print(f"skan cannot be imported ({why}); set SKAN to its src folder")
    Image.MAX_IMAGE_PIXELS = None
    for file in files:
        skeleton = np.asarray(Image.open(file).convert("L")) == 0
        pixels = int(skeleton.sum())
        runs = 3 if pixels < 5_000_000 else 1
        lo, hi, table = best_of(runs, lambda: corvanel.skeleton_graph(skeleton).to_pandas())
        print(f"{os.path.basename(file)}: {pixels} skeleton pixels")
        print(f"  corvanel skeleton_graph + to_pandas: {lo:.3f} to {hi:.3f} s, {len(table)} branches")
        if skan is None:
            continue
        if pixels < 5_000_000:
            # numba compiles on the first call; that run is not counted.
            warm = np.zeros((16, 16), dtype=bool)
            warm[8, 2:14] = warm[2:14, 8] = True
            summarize(Skeleton(warm), separator="-")
        slo, shi, theirs = best_of(runs, lambda: summarize(Skeleton(skeleton), separator="-"))
        print(f"  skan Skeleton + summarize:          {slo:.3f} to {shi:.3f} s, "
              f"{len(theirs)} branches")
        print(f"  skan / corvanel: {slo / hi:.1f} to {shi / lo:.1f} (target >= 20)")


if __name__ == "__main__":
    main(sys.argv[1:])
