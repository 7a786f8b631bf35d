#!/usr/bin/python3
"""Thin every picture of a folder on a Dask cluster.

    python3 examples/dask_batch.py FOLDER [--scheduler ADDRESS]
                                   [--partition-size N]

Every picture in FOLDER (.bmp, .jpg, .jpeg, .jpe, .jfif, .png, .tif, .tiff,
.pbm, .pgm, .ppm) is read, made black and white and thinned as
corvanel-thin does it, and written beside itself as NAME-thin: in its own
format where Corvanel writes it (.bmp, .png, .tif, .tiff, .pbm), as PNG
otherwise. Pictures already named so are left out, so a second run does
not thin the results; two pictures whose results would have one name (a.jpg
and a.png) are both left out and named.

The workers read and write the files themselves; only names and the
outcome of each picture go through the scheduler. So FOLDER must be at
the same path on every worker (a shared file system), and every worker
needs the corvanel module (Debian package python3-corvanel).

Without --scheduler, a cluster of worker processes on this machine is
started for the run. Exit status: 0 when every picture was thinned, 1
when any could not be read or written or was left out for a clash (each
is named), 2 on a usage error.
"""

import argparse
import pathlib
import sys

import dask.bag
from dask.distributed import Client, progress

MARK = "-thin"
WRITTEN_SUFFIXES = (".bmp", ".png", ".tif", ".tiff", ".pbm")
PICTURE_SUFFIXES = WRITTEN_SUFFIXES + (".jpg", ".jpeg", ".jpe", ".jfif", ".pgm", ".ppm")


def result_name(name):
    """Where the thinned picture of the picture `name` goes."""
    path = pathlib.Path(name)
    suffix = path.suffix if path.suffix.lower() in WRITTEN_SUFFIXES else ".png"
    return str(path.with_name(path.stem + MARK + suffix))


def pictures(folder):
    """The pictures to thin in the folder, by name, without earlier results;
    and the reasons why others that would clash are left out."""
    found = sorted(str(path) for path in folder.iterdir()
                   if path.suffix.lower() in PICTURE_SUFFIXES
                   and not path.stem.lower().endswith(MARK) and path.is_file())
    by_result = {}
    for name in found:
        by_result.setdefault(result_name(name), []).append(name)
    names, clashes = [], []
    for result, sources in by_result.items():
        if len(sources) == 1:
            names += sources
        else:
            clashes += [f"{source}: not thinned, since {', '.join(sources)} would all be "
                        f"written as {result}" for source in sources]
    return sorted(names), clashes


def thin_file(name):
    """Thins one picture, on a worker: (name, passes, None) when done,
    (name, 0, the reason, naming the file) when it cannot be read or
    written."""
    import corvanel

    source = pathlib.Path(name)
    try:
        figures = corvanel.binarize(corvanel.read(source))
        # One thread: the cluster's workers are the parallelism here.
        thinned, passes = corvanel.thin(figures, threads=1, return_passes=True)
        corvanel.write(result_name(name), thinned)
    except (OSError, ValueError) as error:
        return name, 0, str(error)
    return name, passes, None


def thin_on_cluster(names, scheduler, partition_size):
    """The outcome of thin_file for each picture, with Dask's progress bar."""
    with Client(scheduler) if scheduler else Client() as client:
        print(f"{len(names)} pictures, on {client.scheduler.address}")
        done = dask.bag.from_sequence(names, partition_size=partition_size).map(thin_file)
        done = done.persist()
        progress(done)
        return done.compute()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the scheduler of a running cluster, e.g. tcp://10.0.0.5:8786")
    parser.add_argument("--partition-size", type=int, default=8, metavar="N",
                        help="pictures per task (default 8)")
    args = parser.parse_args(argv)

    # Absolute, since the workers may run elsewhere.
    folder = args.folder.resolve()
    if not folder.is_dir():
        parser.error(f"{args.folder} is not a folder")
    names, clashes = pictures(folder)
    if not names and not clashes:
        print(f"no pictures in {folder}")
        return 0

    outcomes = thin_on_cluster(names, args.scheduler, args.partition_size) if names else []
    failed = clashes + [reason for _, _, reason in outcomes if reason]
    for reason in failed:  # each names its file
        print(reason, file=sys.stderr)
    total = len(outcomes) + len(clashes)
    print(f"\n{total - len(failed)} of {total} pictures thinned, "
          f"written beside them as NAME{MARK}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
