"""Times Corvanel's thinning beside other thinning libraries, and the command
line over a range of picture sizes. Started by bench/peers/run.sh, which
installs the libraries and builds the programs this calls.

    peers.py --build DIR --work DIR [--skip-peers] [--skip-scale]
             [--skip-bench] [--plot FILE.png] [--results FILE.md]
             [--before DIR]

Every peer runs on one thread, on the same binarised picture as our engine,
and only its thinning call is timed (no file reading, no conversion). Each
figure is the best of several runs, because other work on the machine only
ever makes a run slower.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

# The libraries' own thread pools are held to one thread before they load.
for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import numpy as np  # noqa: E402

# The pictures of the comparison: (kind, side).
PEER_PICTURES = [("line", 2048), ("filled", 2048), ("line", 4096), ("noise", 1024),
                 ("square", 2000)]
SCALE_SIDES = [1024, 2048, 4096, 8192, 16384]
KIND_NAMES = {"line": "line drawing", "filled": "filled shapes", "noise": "noise",
              "square": "square with a hole"}

# Targets the figures are held to.
SKELETONIZE_TARGET = {"line": 4.0, "filled": 30.0}
# Corvanel on one thread against Leptonica's fastest set, and against the
# binarise sweep of the same picture.
LEPTONICA_TARGET = {"noise": 2.0}
BINARISE_TARGET = {"line": 4.0, "filled": 5.0, "noise": 5.0}
FLOOR_TARGET = 10.0
THREADS_TARGET = 1.6
MEMORY_TARGET = 1.6
OUTSIDE_TARGET = 1 / 3


def say(text=""):
    print(text, flush=True)


def load_text():
    one, five, _ = os.getloadavg()
    return f"{one:.2f} (1 min), {five:.2f} (5 min)"


def wait_for_quiet(threshold, longest):
    """Other work on the machine slows every figure: wait a while for it."""
    if threshold <= 0:
        return
    waited = 0
    while os.getloadavg()[0] >= threshold and waited < longest:
        if waited == 0:
            say(f"waiting up to {longest:.0f} s for the load to fall below "
                f"{threshold} (now {load_text()})")
        time.sleep(10)
        waited += 10
    if os.getloadavg()[0] >= threshold:
        say(f"measuring anyway at load {load_text()}")


# ---------------------------------------------------------------- pictures

def bmp_pixels(path):
    """The 24-bit BMP file's pixels as a (height, width, 3) array (blue,
    green, red), mapped from the file rather than read, so counting the
    black pixels of a gigabyte picture takes little memory."""
    with open(path, "rb") as f:
        header = f.read(54)
    if header[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset = int.from_bytes(header[10:14], "little")
    width = int.from_bytes(header[18:22], "little", signed=True)
    height = int.from_bytes(header[22:26], "little", signed=True)
    bits = int.from_bytes(header[28:30], "little")
    if bits != 24:
        raise ValueError(f"{path}: {bits} bits per pixel, 24 expected")
    stride = (3 * width + 3) // 4 * 4
    rows = np.memmap(path, dtype=np.uint8, mode="r", offset=offset,
                     shape=(abs(height), stride))
    pixels = rows[:, :3 * width].reshape(abs(height), width, 3)
    # Rows are stored bottom up unless the height is negative.
    return pixels[::-1] if height > 0 else pixels


def count_black(path):
    """Pixels whose red byte is 0, as the engine reads black, in bands of
    rows so that only one band is in memory at a time."""
    pixels = bmp_pixels(path)
    band = max(1, (64 << 20) // max(1, pixels.shape[1] * 3))
    return sum(int(np.count_nonzero(pixels[y:y + band, :, 2] == 0))
               for y in range(0, pixels.shape[0], band))


def binarised(path):
    """The figure as a boolean array: black where the blue byte is at or
    below 128, as the command line binarises."""
    return np.ascontiguousarray(bmp_pixels(path)[:, :, 0] <= 128)


def make_picture(build, kind, side, path):
    subprocess.run([os.path.join(build, "bench", "corvanel-bench"), "--picture",
                    kind, str(side), path], check=True)


def time_engine(build, path, repeats, save=None):
    command = [os.path.join(build, "bench", "corvanel-peers-time"), path,
               "--repeats", str(repeats)]
    if save:
        command += ["--save", save]
    result = subprocess.run(command, check=False, capture_output=True, text=True)
    if result.returncode not in (0, 1) or not result.stdout.strip():
        raise RuntimeError(f"corvanel-peers-time failed: {result.stderr.strip()}")
    figures = json.loads(result.stdout)
    if not figures["threads_agree"]:
        say(f"WARNING: one and two threads thin {path} differently")
    return figures


# ------------------------------------------------------------------- peers

def best_of(call, budget, least=2, most=7):
    """Best time of a call in milliseconds, and the number of runs: at least
    `least`, then more while the runs so far took under `budget` seconds."""
    best, runs, spent = float("inf"), 0, 0.0
    while runs < most and (runs < least or spent < budget):
        start = time.perf_counter()
        call()
        took = time.perf_counter() - start
        best = min(best, took)
        spent += took
        runs += 1
    return best * 1000, runs


def peer_methods():
    import cv2
    from skimage.morphology import skeletonize, thin

    cv2.setNumThreads(1)
    if not hasattr(cv2, "ximgproc"):
        raise RuntimeError("this OpenCV has no ximgproc module")
    ximgproc = cv2.ximgproc
    versions = {"scikit-image": __import__("skimage").__version__,
                "OpenCV": cv2.__version__}
    # Each takes the figure as the library wants it, prepared untimed.
    methods = [
        ("skimage skeletonize", lambda figure: figure, skeletonize),
        ("skimage thin", lambda figure: figure, thin),
        ("OpenCV Zhang-Suen", lambda figure: figure.astype(np.uint8) * 255,
         lambda image: ximgproc.thinning(
             image, thinningType=ximgproc.THINNING_ZHANGSUEN)),
        ("OpenCV Guo-Hall", lambda figure: figure.astype(np.uint8) * 255,
         lambda image: ximgproc.thinning(
             image, thinningType=ximgproc.THINNING_GUOHALL)),
    ]
    return methods, versions


def time_leptonica(build, path, repeats):
    """Leptonica's thinnings of the picture, or None where the program was
    not built (no Leptonica installed)."""
    program = os.path.join(build, "bench", "corvanel-peers-leptonica")
    if not os.path.exists(program):
        return None
    result = subprocess.run([program, path, "--repeats", str(repeats)], check=True,
                            capture_output=True, text=True)
    figures = json.loads(result.stdout)
    figures["best"] = min(figures["methods"], key=lambda m: m["ms"])
    return figures


def run_peers(build, work, budget, repeats, quiet, before=None):
    """The figures the targets name (ours, skeletonize, the floor) are taken
    first and quickly, while the machine is as quiet as it was waited for;
    the slow peers follow."""
    methods, versions = peer_methods()
    say("peers: " + ", ".join(f"{k} {v}" for k, v in versions.items())
        + f"; load at start {load_text()}")
    rows, paths = [], []
    for kind, side in PEER_PICTURES:
        path = os.path.join(work, f"{kind}{side}.bmp")
        make_picture(build, kind, side, path)
        paths.append(path)
        rows.append({"kind": kind, "side": side, "peers": {}})
    try:
        for first in (True, False):
            if not first:
                quiet()
                say(f"  the other peers, load {load_text()}")
            for row, path in zip(rows, paths):
                name_of = f"  {KIND_NAMES[row['kind']]} {row['side']}:"
                figure = binarised(path)
                if first:
                    row["ours"] = ours = time_engine(build, path, repeats)
                    say(f"{name_of} ours {ours['thin1_ms']:.1f} ms, two threads "
                        f"{ours['thin2_ms']:.1f} ms, floor {ours['floor_ms']:.2f} ms, "
                        f"binarise {ours['binarise_ms']:.2f} ms (best of {repeats})")
                    if before:
                        row["before"] = was = time_engine(before, path, repeats)
                        say(f"{name_of} before {was['thin1_ms']:.1f} ms, two threads "
                            f"{was['thin2_ms']:.1f} ms")
                    row["leptonica"] = lept = time_leptonica(build, path, repeats)
                    if lept:
                        versions["Leptonica"] = lept["version"]
                        say(f"{name_of} Leptonica best {lept['best']['name']} "
                            f"{lept['best']['ms']:.1f} ms")
                for name, prepare, thin_it in methods:
                    if (name == "skimage skeletonize") != first:
                        continue
                    image = prepare(figure)
                    ms, runs = best_of(lambda: thin_it(image), budget)
                    row["peers"][name] = {"ms": ms, "runs": runs}
                    say(f"{name_of} {name} {ms:.1f} ms (best of {runs})")
    finally:
        for path in paths:
            os.remove(path)
    for row in rows:
        row["peers"] = {name: row["peers"][name] for name, _, _ in methods}
    return {"rows": rows, "versions": versions, "load_after": load_text()}


def met(ok):
    return "met" if ok else "MISSED"


def leptonica_table(rows):
    """Corvanel (and the build before, if timed) beside Leptonica's fastest
    thinning of each picture, and against the binarise sweep."""
    if not all(row.get("leptonica") for row in rows):
        return ""
    has_before = all(row.get("before") for row in rows)
    lines = ["Against Leptonica's fastest thinning of each picture (of "
             "pixThinConnected 4/8 and pixThinConnectedBySet with every set), "
             "milliseconds, one thread:", "",
             "| picture | Corvanel | " + ("Corvanel before | " if has_before else "")
             + "Leptonica, fastest | its set | Leptonica ÷ Corvanel | "
             "Corvanel ÷ binarise |",
             "|---|---:|" + ("---:|" if has_before else "") + "---:|---|---:|---:|"]
    for row in rows:
        ours, lept = row["ours"], row["leptonica"]["best"]
        over = lept["ms"] / ours["thin1_ms"]
        aim = LEPTONICA_TARGET.get(row["kind"], 1.0)
        binarise = ours["thin1_ms"] / ours["binarise_ms"]
        binarise_cell = f"{binarise:.1f}×"
        if row["kind"] in BINARISE_TARGET:
            bound = BINARISE_TARGET[row["kind"]]
            binarise_cell += f" (≤ {bound:.0f}×, {met(binarise <= bound)})"
        before_cell = f"{row['before']['thin1_ms']:.1f} | " if has_before else ""
        lines.append(
            f"| {KIND_NAMES[row['kind']]} {row['side']} × {row['side']} "
            f"| {ours['thin1_ms']:.1f} | {before_cell}{lept['ms']:.1f} | {lept['name']} "
            f"| {over:.2f}× (> {aim:.0f}×, {met(over > aim)}) | {binarise_cell} |")
    return "\n".join(lines)


def peers_tables(result):
    rows = result["rows"]
    names = list(rows[0]["peers"].keys())
    lines = ["Milliseconds per picture, one thread, thinning only, best of "
             "several runs:", "",
             "| picture | Corvanel | Corvanel, 2 threads | "
             + " | ".join(n.replace("-", "–") for n in names)
             + " | read+write sweep (floor) |",
             "|---|" + "---:|" * (len(names) + 3)]
    for row in rows:
        ours = row["ours"]
        cells = [f"{row['peers'][n]['ms']:.0f}" for n in names]
        lines.append(f"| {KIND_NAMES[row['kind']]} {row['side']} × {row['side']} "
                     f"| {ours['thin1_ms']:.1f} | {ours['thin2_ms']:.1f} | "
                     + " | ".join(cells) + f" | {ours['floor_ms']:.1f} |")
    lines += ["", "Ratios (targets in brackets):", "",
              "| picture | skeletonize ÷ Corvanel | Corvanel ÷ floor (≤ 10×) "
              "| 1 thread ÷ 2 threads |",
              "|---|---:|---:|---:|"]
    for row in rows:
        ours = row["ours"]
        over_skeletonize = row["peers"]["skimage skeletonize"]["ms"] / ours["thin1_ms"]
        over_floor = ours["thin1_ms"] / ours["floor_ms"]
        threads = ours["thin1_ms"] / ours["thin2_ms"]
        aim = SKELETONIZE_TARGET.get(row["kind"], 1.0)
        threads_cell = f"{threads:.2f}×"
        if row["kind"] == "line" and row["side"] == 4096:
            threads_cell += f" (≥ {THREADS_TARGET}×, {met(threads >= THREADS_TARGET)})"
        lines.append(
            f"| {KIND_NAMES[row['kind']]} {row['side']} × {row['side']} "
            f"| {over_skeletonize:.1f}× (≥ {aim:.0f}×, {met(over_skeletonize >= aim)}) "
            f"| {over_floor:.1f}× ({met(over_floor <= FLOOR_TARGET)}) "
            f"| {threads_cell} |")
    leptonica = leptonica_table(rows)
    if leptonica:
        lines += ["", leptonica]
    return "\n".join(lines)


# ------------------------------------------------------------------- scale

STEPS = ("load", "binarise", "thinning", "save")


def free_bytes(folder):
    return shutil.disk_usage(folder).free


def whole_process(build, source, target, *options):
    """One corvanel-thin run: wall and processor (user + system) time in
    milliseconds, peak resident memory in bytes, and the milliseconds of
    each step as the program reported them with --timings (else empty)."""
    command = ["/usr/bin/time", "-v",
               os.path.join(build, "cli", "corvanel-thin"), *options, source, target]
    start = time.perf_counter()
    result = subprocess.run(command, capture_output=True, text=True)
    wall = (time.perf_counter() - start) * 1000
    if result.returncode != 0:
        raise RuntimeError(f"corvanel-thin failed: {result.stderr.strip()}")
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    cpu = sum(float(re.search(rf"{kind} time \(seconds\): ([\d.]+)", result.stderr).group(1))
              for kind in ("User", "System"))
    # Lines such as "thinning       29.0 ms (19 passes)".
    steps = {name: float(ms) for name, ms in
             re.findall(r"^\s*(\w+)\s+([\d.]+)\s*ms\b", result.stderr, re.MULTILINE)
             if name in STEPS}
    return {"wall_ms": wall, "cpu_ms": cpu * 1000, "peak": int(peak.group(1)) * 1024,
            "steps": steps}


def best_run(runs):
    """The run with the least wall time, with the greatest peak of them all."""
    best = dict(min(runs, key=lambda run: run["wall_ms"]))
    best["cpu_ms"] = min(run["cpu_ms"] for run in runs)
    best["peak"] = max(run["peak"] for run in runs)
    return best


def run_scale(build, work, sides):
    say(f"scale: load at start {load_text()}")
    rows = []
    for side in sides:
        raster = (3 * side + 3) // 4 * 4 * side
        # The picture, the command line's output and the timing program's.
        needed = 3 * (raster + 54) + (1 << 30)
        if free_bytes(work) < needed:
            say(f"  {side}: skipped, {needed >> 20} MiB of free disk needed in "
                f"{work}, {free_bytes(work) >> 20} MiB free")
            continue
        source = os.path.join(work, f"scale{side}.bmp")
        target = os.path.join(work, f"scale{side}-thin.bmp")
        saved = os.path.join(work, f"scale{side}-engine.bmp")
        memory_target = os.path.join("/dev/shm", f"corvanel-peers-{os.getpid()}.bmp")
        try:
            make_picture(build, "line", side, source)
            black_before = count_black(source)
            runs = 3 if side <= 4096 else 2
            whole = best_run([whole_process(build, source, target, "--timings")
                              for _ in range(runs)])
            black_after = count_black(target)
            # The same with the output in memory: what is left of the whole
            # without the wait for the disk to take the file.
            in_memory = None
            if os.path.isdir("/dev/shm") and free_bytes("/dev/shm") > raster + (256 << 20):
                in_memory = min(whole_process(build, source, memory_target)["wall_ms"]
                                for _ in range(runs))
            # Loading and saving alone, from the start of the process to its end.
            no_thin = min(whole_process(build, source, target, "--no-thin")["wall_ms"]
                          for _ in range(runs))
            # The engine alone, warm, on one thread and on two.
            engine = time_engine(build, source, runs, save=saved)
        finally:
            for path in (source, target, saved, memory_target):
                if os.path.exists(path):
                    os.remove(path)
        if engine["black_after"] != black_after:
            say(f"WARNING: corvanel-thin left {black_after} black pixels, the "
                f"engine alone {engine['black_after']}")
        row = {"side": side, "pixels": side * side, "raster": raster,
               "black_before": black_before, "removed": black_before - black_after,
               "whole": whole, "engine": engine, "in_memory_ms": in_memory,
               "no_thin_ms": no_thin}
        rows.append(row)
        say(f"  {side}: whole {whole['wall_ms']:.0f} ms, thinning "
            f"{whole['steps']['thinning']:.0f} ms in it, peak {whole['peak'] / raster:.2f} "
            f"× raster, {row['removed']} pixels removed")
    return {"rows": rows, "load_after": load_text()}


def outside_share(row):
    """The share of the whole process spent outside thinning; None where the
    thinning timed apart took longer than the whole, which only happens when
    other work on the machine slowed one and not the other."""
    whole = row["whole"]
    outside = whole["wall_ms"] - whole["steps"]["thinning"]
    return outside / whole["wall_ms"] if outside >= 0 else None


def share_text(share):
    return "noisy" if share is None else f"{100 * share:.0f} %"


def scale_table(result):
    rows = result["rows"]
    lines = ["corvanel-thin on line drawings: the whole process from start to exit "
             "(best of two or three runs) and its steps as it reported them with "
             "--timings; outside thinning is the whole less its thinning step. To memory: "
             "the whole with the output file on tmpfs, without the wait for the disk. "
             "--no-thin: load and save only. Engine alone: thinning timed on its own "
             "in a warm process, one thread and two.", "",
             "| side | black | passes | removed | whole ms | processor ms | load | "
             "binarise | thinning | save | outside thinning | to memory ms "
             "| --no-thin ms | engine alone, 1 / 2 threads ms "
             "| ns per (pixel + removed), 1 thread | peak memory | ÷ raster |",
             "|---:" * 17 + "|"]
    for row in rows:
        whole, engine, steps = row["whole"], row["engine"], row["whole"]["steps"]
        per = engine["thin1_ms"] * 1e6 / (row["pixels"] + row["removed"])
        in_memory = "-" if row["in_memory_ms"] is None else f"{row['in_memory_ms']:.0f}"
        step_cells = " | ".join(f"{steps[name]:.0f}" if steps.get(name) is not None else "-"
                                for name in STEPS)
        lines.append(
            f"| {row['side']}² | {100 * row['black_before'] / row['pixels']:.0f} % "
            f"| {engine['passes']} | {row['removed']:,} "
            f"| {whole['wall_ms']:.0f} | {whole['cpu_ms']:.0f} | {step_cells} "
            f"| {share_text(outside_share(row))} | {in_memory} | {row['no_thin_ms']:.0f} "
            f"| {engine['thin1_ms']:.0f} / {engine['thin2_ms']:.0f} | {per:.2f} "
            f"| {whole['peak'] / 2**20:.0f} MiB | {whole['peak'] / row['raster']:.2f} |")
    notes = []
    by_side = {row["side"]: row for row in rows}
    if 16384 in by_side:
        row = by_side[16384]
        ratio = row["whole"]["peak"] / row["raster"]
        notes.append(f"peak memory ÷ raster at 16384: {ratio:.2f} "
                     f"(< {MEMORY_TARGET}, {met(ratio < MEMORY_TARGET)})")
    if 4096 in by_side:
        share = outside_share(by_side[4096])
        verdict = "rerun" if share is None else met(share <= OUTSIDE_TARGET)
        notes.append(f"time outside thinning at 4096: {share_text(share)} "
                     f"(≤ 33 %, {verdict})")
    if notes:
        lines += [""] + notes
    return "\n".join(lines)


def plot_scale(result, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = result["rows"]
    if len(rows) < 2:
        say("scale: too few sizes to plot")
        return
    pixels = np.array([r["pixels"] for r in rows], dtype=float)
    work = pixels + np.array([r["removed"] for r in rows], dtype=float)
    whole = np.array([r["whole"]["wall_ms"] for r in rows])
    in_whole = np.array([r["whole"]["steps"]["thinning"] for r in rows])
    thin1 = np.array([r["engine"]["thin1_ms"] for r in rows])

    figure, axes = plt.subplots(1, 2, figsize=(9, 3.6), sharey=True)
    for axis, x, label in ((axes[0], pixels, "pixels"),
                           (axes[1], work, "pixels + pixels removed")):
        for y, style, colour, name in (
                (whole, "o-", "C0", "corvanel-thin, whole process"),
                (in_whole, "^-", "C2", "its thinning step (2 threads)"),
                (thin1, "s-", "C1", "engine alone, 1 thread")):
            axis.loglog(x, y, style, color=colour, label=name)
        # Linear growth from the smallest picture: a curve that climbs above
        # its dotted line grows worse than linearly.
        for y, colour in ((whole, "C0"), (thin1, "C1")):
            axis.loglog(x, y[0] * x / x[0], ":", color=colour, linewidth=1,
                        label="dotted: linear from the smallest" if colour == "C0" else None)
        axis.set_xlabel(label)
        axis.grid(True, which="major", linewidth=0.4)
        for side, xi, yi in zip((r["side"] for r in rows), x, whole):
            axis.annotate(f"{side}²", (xi, yi), textcoords="offset points",
                          xytext=(-8, 6), fontsize=7)
    axes[0].set_ylabel("milliseconds")
    axes[0].legend(fontsize=7, loc="upper left")
    figure.suptitle("Corvanel on line drawings, 1024² to 16384²", fontsize=10)
    figure.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    figure.savefig(path, dpi=100)
    say(f"scale: plot written to {path}")


# -------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder with the programs")
    parser.add_argument("--work", required=True, help="folder for the pictures")
    parser.add_argument("--skip-peers", action="store_true")
    parser.add_argument("--skip-scale", action="store_true")
    parser.add_argument("--skip-bench", action="store_true",
                        help="do not run corvanel-bench")
    parser.add_argument("--scale-sides", default=",".join(map(str, SCALE_SIDES)))
    parser.add_argument("--budget", type=float, default=20.0,
                        help="seconds a peer may take for more than two runs")
    parser.add_argument("--repeats", type=int, default=7,
                        help="runs of our engine per picture")
    parser.add_argument("--wait-load", type=float, default=0.5,
                        help="wait for the 1-minute load to fall below this")
    parser.add_argument("--wait-longest", type=float, default=300,
                        help="seconds to wait for it at most")
    parser.add_argument("--plot", help="where to write the scale plot")
    parser.add_argument("--results", help="where to write the tables (Markdown)")
    parser.add_argument("--before", help="another build folder whose engine is timed "
                        "beside this one's on the peer pictures")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    sections = [f"Machine: {os.cpu_count()} cores; load when measuring started: "]
    wait_for_quiet(args.wait_load, args.wait_longest)
    sections[0] += load_text()

    if not args.skip_peers:
        result = run_peers(args.build, args.work, args.budget, args.repeats,
                           lambda: wait_for_quiet(args.wait_load, args.wait_longest / 2),
                           args.before)
        sections += [peers_tables(result),
                     f"(load when the peers were done: {result['load_after']})"]
        say()
        say(sections[-2])

    if not args.skip_bench:
        wait_for_quiet(args.wait_load, args.wait_longest / 2)
        say(f"\ncorvanel-bench (load {load_text()}):")
        bench = subprocess.run([os.path.join(args.build, "bench", "corvanel-bench")],
                               capture_output=True, text=True)
        say(bench.stdout.rstrip())
        if bench.returncode != 0:
            say(f"corvanel-bench exited with {bench.returncode}: {bench.stderr.strip()}")
        sections += ["corvanel-bench:", "```\n" + bench.stdout.rstrip() + "\n```"]

    if not args.skip_scale:
        wait_for_quiet(args.wait_load, args.wait_longest / 2)
        sides = [int(s) for s in args.scale_sides.split(",") if s]
        result = run_scale(args.build, args.work, sides)
        sections += [scale_table(result),
                     f"(load when the scale run was done: {result['load_after']})"]
        say()
        say(sections[-2])
        if args.plot:
            plot_scale(result, args.plot)

    if args.results:
        with open(args.results, "w") as f:
            f.write("\n\n".join(sections) + "\n")
        say(f"\ntables written to {args.results}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
