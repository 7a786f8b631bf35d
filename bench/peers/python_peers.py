"""The in-process Python row of the peer comparison: corvanel.thin beside
scikit-image's skeletonize and thin and OpenCV's ximgproc.thinning, each
called on the same arrays in the same process; and what one call of
corvanel.thin costs beyond the engine's own work, on 64 x 64 and on the
peer pictures. Started by bench/peers/run.sh, which builds the module and
the programs this calls.

    python_peers.py --build DIR --work DIR [--budget SECONDS] [--skip-peers]

The module is taken from DIR/python. corvanel.thin and the engine alone
(corvanel-peers-time) are timed in turns, several rounds, and each figure
is the best single call of all rounds, since other work on the machine only
ever makes a call slower. The peers, which take seconds, get one call each,
more while within the budget.
"""

import argparse
import os
import sys
import time

import numpy as np

import peers  # beside this file; it also holds the libraries to one thread

ROUNDS = 5


def corvanel_module(build):
    sys.path.insert(0, os.path.join(os.path.abspath(build), "python"))
    import corvanel
    return corvanel


def best_call_ms(call, calls):
    best = float("inf")
    for _ in range(calls):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best * 1000


def against_engine(build, path, figure, thin, calls):
    """The best corvanel.thin call and the best engine-alone run on the same
    picture, taken in turns; milliseconds."""
    ours = engine = float("inf")
    for _ in range(ROUNDS):
        engine = min(engine, peers.time_engine(build, path, calls)["thin1_ms"])
        ours = min(ours, best_call_ms(lambda: thin(figure, threads=1), calls))
    return ours, engine


def overhead_row(corvanel, build, work):
    """What a call adds on a small array: the argument checks, the array
    turned into the engine's raster and back, the lock released and taken
    again, the new array."""
    path = os.path.join(work, "line64.bmp")
    peers.make_picture(build, "line", 64, path)
    try:
        figure = peers.binarised(path)
        ours, engine = against_engine(build, path, figure, corvanel.thin, 200)
    finally:
        os.remove(path)
    empty = best_call_ms(lambda: corvanel.thin(np.zeros((64, 64), bool), threads=1), 1000)
    peers.say(f"  64 x 64 line drawing: corvanel.thin {1000 * ours:.1f} µs, engine alone "
              f"{1000 * engine:.1f} µs: the call adds {1000 * (ours - engine):.1f} µs "
              f"(target < 50 µs); on an empty 64 x 64 array the whole call takes "
              f"{1000 * empty:.1f} µs")


def peer_rows(corvanel, build, work, budget, skip_peers):
    methods, _ = peers.peer_methods()
    for kind, side in peers.PEER_PICTURES:
        path = os.path.join(work, f"{kind}{side}.bmp")
        peers.make_picture(build, kind, side, path)
        try:
            figure = peers.binarised(path)
            ours, engine = against_engine(build, path, figure, corvanel.thin, 3)
        finally:
            os.remove(path)
        name = f"  {peers.KIND_NAMES[kind]} {side}:"
        peers.say(f"{name} corvanel.thin {ours:.1f} ms, engine alone {engine:.1f} ms "
                  f"(the array's way in and out: {ours - engine:+.1f} ms)")
        if skip_peers:
            continue
        cells = []
        for peer, prepare, thin_it in methods:
            image = prepare(figure)
            ms, runs = peers.best_of(lambda: thin_it(image), budget, least=1)
            cells.append(f"{peer} {ms:.0f} ms = {ms / ours:.1f}×")
        peers.say(f"{name} " + ", ".join(cells) + " corvanel.thin")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder with the module and programs")
    parser.add_argument("--work", required=True, help="folder for the pictures")
    parser.add_argument("--budget", type=float, default=20.0,
                        help="seconds a peer may take for more than one call")
    parser.add_argument("--skip-peers", action="store_true",
                        help="time only corvanel.thin and the engine")
    args, _ = parser.parse_known_args()  # run.sh passes peers.py's options too

    corvanel = corvanel_module(args.build)
    versions = "" if args.skip_peers else ", " + ", ".join(
        f"{k} {v}" for k, v in peers.peer_methods()[1].items())
    peers.say(f"\nIn one Python process, one thread each: corvanel {corvanel.__version__}"
              f"{versions}; load {peers.load_text()}")
    overhead_row(corvanel, args.build, args.work)
    peer_rows(corvanel, args.build, args.work, args.budget, args.skip_peers)
    peers.say(f"  (load when done: {peers.load_text()})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
