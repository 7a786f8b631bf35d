#!/usr/bin/python3
"""Peak memory of corvanel-thin against --max-memory, for big pictures of
every form read: each picture is run once with a limit too small, which
says what it needs, then with exactly that limit; the peak of the whole
process (/usr/bin/time -v, "Maximum resident set size") is printed beside
the limit. The target: peak <= limit + 64 MiB.

    /usr/bin/python3 bench/memory_peak.py --build build [--side 12000] [--work DIR]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

MiB = 1 << 20


def drawing(side):
    """Thick lines and boxes: the thinning has work on every row."""
    im = Image.new("L", (side, side), 255)
    d = ImageDraw.Draw(im)
    for i in range(0, side, max(side // 40, 1)):
        d.line((0, i, side, side - i), fill=0, width=9)
        d.rectangle((i, i, i + side // 120, i + side // 200), fill=0)
    return im


def pictures(side, work):
    im = drawing(side)
    made = []
    for name, save in [
        ("1-bit PNG", lambda p: im.convert("1").save(p)),
        ("8-bit grey PNG", lambda p: im.save(p)),
        ("24-bit PNG", lambda p: im.convert("RGB").save(p)),
        ("G4 TIFF", lambda p: im.convert("1").save(p, compression="group4")),
        ("24-bit BMP", lambda p: im.convert("RGB").save(p)),
        ("raw PBM", lambda p: im.convert("1").save(p)),
        ("JPEG", lambda p: im.convert("RGB").save(p, quality=90)),
    ]:
        extension = {"PNG": ".png", "TIFF": ".tif", "BMP": ".bmp", "PBM": ".pbm",
                     "JPEG": ".jpg"}[name.split()[-1]]
        path = os.path.join(work, name.replace(" ", "-") + extension)
        save(path)
        made.append((name, path))
    return made


def run(thin, args, stdin=None):
    """(exit status, stderr, peak bytes); stdin, if given, is piped in."""
    command = ["/usr/bin/time", "-v", thin] + args
    # Through a pipe, so standard input is copied into memory (the spool).
    cat = subprocess.Popen(["cat", stdin or os.devnull], stdout=subprocess.PIPE)
    done = subprocess.run(command, stdin=cat.stdout, capture_output=True, text=True)
    cat.stdout.close()
    cat.wait()
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)[1]) * 1024
    return done.returncode, done.stderr, peak


def run_at_limit(thin, label, limit, args, stdin=None):
    """Runs at --max-memory limit MiB and prints the row; peak / limit, or
    0 if the run failed."""
    status, err, peak = run(thin, ["--max-memory", f"{limit}M"] + args, stdin)
    if status != 0:
        print(f"{label:<26} failed at its own need: {err.strip()[-160:]}")
        return 0.0
    ratio = peak / (limit * MiB)
    print(f"{label:<26} {limit:>10} {peak / MiB:>9.0f} {ratio:>11.3f} "
          f"{(peak - limit * MiB) / MiB:>+15.0f}  "
          f"{'yes' if peak <= limit * MiB + 64 * MiB else 'NO'}")
    return ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--side", type=int, default=12000)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    thin = os.path.join(args.build, "cli", "corvanel-thin")
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        out = os.path.join(work, "out.png")
        print(f"corvanel-thin on {args.side} x {args.side} pictures, --max-memory at what each needs")
        print(f"{'input':<26} {'limit MiB':>10} {'peak MiB':>9} {'peak/limit':>11} "
              f"{'peak-limit MiB':>15}  within limit+64 MiB")
        worst = 0.0
        made = pictures(args.side, work)
        for name, path in made:
            for piped in (False, True):
                source = ["-"] if piped else [path]
                stdin = path if piped else None
                label = name + (" (piped)" if piped else "")
                if piped:
                    # The copy of standard input counts too.
                    limit += -(-os.path.getsize(path) // MiB)
                else:
                    # A copy of standard input past a small limit is refused
                    # before it is whole, so the need comes from the file.
                    status, err, _ = run(thin, ["--max-memory", "1M", path, out])
                    need = re.search(r"needs (\d+) MiB", err)
                    if not need:
                        print(f"{label:<26} no need said: {err.strip()[-120:]}")
                        break
                    limit = int(need[1])
                worst = max(worst, run_at_limit(thin, label, limit, source + [out], stdin))
        # The steps after the thinning, on the 1-bit PNG.
        path = dict(made)["1-bit PNG"]
        for label, extra, output in [("--graph (branch table)", ["--graph", os.path.join(work, "g.csv")], out),
                                     ("--prune 10", ["--prune", "10"], out),
                                     ("SVG centre lines", [], os.path.join(work, "out.svg"))]:
            _, err, _ = run(thin, ["--max-memory", "1M"] + extra + [path, output])
            need = re.search(r"needs (\d+) MiB", err)
            if not need:
                print(f"{label:<26} no need said: {err.strip()[-120:]}")
                continue
            worst = max(worst, run_at_limit(thin, label, int(need[1]), extra + [path, output]))
        print(f"worst peak/limit: {worst:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
