#!/usr/bin/python3
"""Thin every picture of a folder on a Dask cluster.

    python3 examples/dask_batch.py FOLDER [--scheduler ADDRESS]
                                   [--partition-size N]

Every .bmp and .jpg picture in FOLDER is read, made black and white and
thinned as corvanel-thin does it, and written beside itself as
NAME-thin.bmp. Pictures already named so are left out, so a second run
does not thin the results.

The workers read and write the files themselves; only names and the
outcome of each picture go through the scheduler. So FOLDER must be at
the same path on every worker (a shared file system), and every worker
needs the corvanel module (Debian package python3-corvanel).

Without --scheduler, a cluster of worker processes on this machine is
started for the run. Exit status: 0 when every picture was thinned, 1
when any could not be read or written (each is named), 2 on a usage
error.
"""

import argparse
import pathlib
import sys

import dask.bag
from dask.distributed import Client, progress

SUFFIX = "-thin.bmp"
PICTURE_SUFFIXES = (".bmp", ".jpg")


def pictures(folder):
    """The pictures to thin in the folder, by name, without earlier results."""
    return sorted(str(path) for path in folder.iterdir()
                  if path.suffix.lower() in PICTURE_SUFFIXES
                  and not path.name.lower().endswith(SUFFIX) and path.is_file())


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
        corvanel.write(source.with_name(source.stem + SUFFIX), thinned)
    except (OSError, ValueError) as error:
        return name, 0, str(error)
    return name, passes, None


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
    names = pictures(folder)
    if not names:
        print(f"no .bmp or .jpg pictures in {folder}")
        return 0

    with Client(args.scheduler) if args.scheduler else Client() as client:
        print(f"{len(names)} pictures, on {client.scheduler.address}")
        done = dask.bag.from_sequence(names, partition_size=args.partition_size).map(thin_file)
        done = done.persist()
        progress(done)
        outcomes = done.compute()

    failed = [reason for _, _, reason in outcomes if reason]
    for reason in failed:  # each names its file
        print(reason, file=sys.stderr)
    print(f"\n{len(outcomes) - len(failed)} of {len(outcomes)} pictures thinned, "
          f"written beside them as NAME{SUFFIX}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
