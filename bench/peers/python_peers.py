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
import subprocess
import sys
import textwrap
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


PEAK_CHILD = textwrap.dedent("""
    import sys
    import numpy as np
    sys.path.insert(0, sys.argv[1])
    import corvanel

    def status(field):
        with open("/proc/self/status") as lines:
            return next(int(l.split()[1]) * 1024 for l in lines if l.startswith(field))

    figure = np.load(sys.argv[2])
    corvanel.thin(figure[:64, :64], threads=1)
    for call in range(2):  # the first, then one with the allocator's heaps made
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")  # the high-water mark starts again from here
        before = status("VmRSS:")
        thinned = corvanel.thin(figure, threads=1)
        print((status("VmHWM:") - before - thinned.nbytes) / figure.size)
        del thinned
""")


def peak_beyond_arrays(build, work, figure):
    """What a corvanel.thin call takes at its peak besides the array it is
    given and the one it returns, in bytes a pixel, measured in a process of
    its own (the high-water mark of its resident memory): the first call, and
    a second, which finds the allocator's heaps of the first."""
    path = os.path.join(work, "figure.npy")
    np.save(path, figure)
    try:
        done = subprocess.run([sys.executable, "-c", PEAK_CHILD,
                               os.path.join(os.path.abspath(build), "python"), path],
                              capture_output=True, text=True, check=True)
    finally:
        os.remove(path)
    return [float(figure) for figure in done.stdout.split()]


INTERRUPT_CHILD = textwrap.dedent("""
    import os, signal, sys, threading, time
    import numpy as np
    sys.path.insert(0, sys.argv[1])
    import corvanel

    n = 12000
    y, x = np.ogrid[:n, :n]
    disc = (y - n / 2) ** 2 + (x - n / 2) ** 2 < (0.45 * n) ** 2
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    for attempt in range(int(sys.argv[2])):
        timer = threading.Timer(0.2 + 0.1 * attempt, interrupt)
        timer.start()
        try:
            corvanel.thin(disc, threads=1)
        except KeyboardInterrupt:
            print(time.monotonic() - sent[-1], flush=True)
        timer.join()
""")


def interrupt_row(build, attempts=8):
    """How soon Ctrl-C during a long corvanel.thin (a 12000 x 12000 disc,
    about a second) comes out as KeyboardInterrupt."""
    done = subprocess.run([sys.executable, "-c", INTERRUPT_CHILD,
                           os.path.join(os.path.abspath(build), "python"), str(attempts)],
                          capture_output=True, text=True, check=True)
    latencies = sorted(1000 * float(line) for line in done.stdout.split())
    peers.say(f"  Ctrl-C during corvanel.thin: KeyboardInterrupt after "
              f"{latencies[0]:.1f}-{latencies[-1]:.1f} ms ({len(latencies)} of {attempts} "
              f"interrupted; target within 200 ms)")


def peer_rows(corvanel, build, work, budget, skip_peers):
    methods = [] if skip_peers else peers.peer_methods()[0]
    for kind, side in peers.PEER_PICTURES:
        path = os.path.join(work, f"{kind}{side}.bmp")
        peers.make_picture(build, kind, side, path)
        try:
            figure = peers.binarised(path)
            ours, engine = against_engine(build, path, figure, corvanel.thin, 3)
            first, second = peak_beyond_arrays(build, work, figure)
        finally:
            os.remove(path)
        name = f"  {peers.KIND_NAMES[kind]} {side}:"
        peers.say(f"{name} corvanel.thin {ours:.1f} ms, engine alone {engine:.1f} ms "
                  f"(the array's way in and out: {ours - engine:+.1f} ms = "
                  f"{100 * (ours - engine) / engine:+.0f} %, target within 10 %); "
                  f"peak beyond the input and output arrays {first:.2f} bytes a pixel, "
                  f"{second:.2f} on a second call (target <= 1.2)")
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
    interrupt_row(args.build)
    peer_rows(corvanel, args.build, args.work, args.budget, args.skip_peers)
    peers.say(f"  (load when done: {peers.load_text()})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
