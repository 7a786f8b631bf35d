"""The module's memory limit (max_memory=, set_max_memory), the same rule as
corvanel-thin's --max-memory; and Ctrl-C during a long thin."""

import os
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import corvanel

MiB = 1 << 20


def tiff_declaring(path, width, height):
    """A G4 TIFF of a few bytes whose header declares width x height, as a
    hostile or damaged file may."""
    entries = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 4), (262, 3, 0),
               (273, 4, 8), (277, 3, 1), (278, 4, height), (279, 4, 4)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        ifd += struct.pack("<HHI", tag, kind, 1) + struct.pack("<I" if kind == 4 else "<HH",
                                                              *([value] if kind == 4 else [value, 0]))
    ifd += struct.pack("<I", 0)
    path.write_bytes(b"II*\x00" + struct.pack("<I", 12) + b"\x00\x00\x00\x00" + ifd)


def test_read_refuses_what_a_header_declares_past_the_limit_before_decoding(tmp_path):
    path = tmp_path / "huge.tif"
    tiff_declaring(path, 60000, 60000)  # a 10 GiB array
    assert path.stat().st_size < 200
    with pytest.raises(OSError) as raised:
        corvanel.read(path, max_memory="4G")
    message = str(raised.value)
    assert str(path) in message
    assert "its picture of 60000 x 60000 pixels needs 10729 MiB" in message
    assert "more than the limit of 4096 MiB (max_memory=... or corvanel.set_max_memory(...)" \
        in message


# A 1000 x 2000 bar: thin takes some 6 MiB (the engine's plane, the dense
# passes' bit-planes and the result), read some 6 MiB (the array and the
# file read).
@pytest.mark.parametrize("limit, thin_fits, read_fits", [
    ("4M", False, False), (4 * MiB, False, False), ("5M", False, False), ("6M", True, True),
    ("7m", True, True),
    (1 << 40, True, True),
])
def test_max_memory_bounds_what_thin_and_read_take(tmp_path, limit, thin_fits, read_fits):
    figures = np.zeros((1000, 2000), bool)
    figures[400:600, 300:1700] = True
    path = tmp_path / "bar.png"
    corvanel.write(path, figures)
    if thin_fits:
        assert corvanel.thin(figures, max_memory=limit).sum() > 0
    else:
        with pytest.raises(ValueError, match=r"image of shape \(1000, 2000\) needs 6 MiB, more "
                                             r"than the limit of \d MiB \(max_memory="):
            corvanel.thin(figures, max_memory=limit)
    if read_fits:
        assert corvanel.read(path, max_memory=limit).shape == (1000, 2000, 3)
    else:
        with pytest.raises(OSError, match="of 2000 x 1000 pixels needs 6 MiB, more than the limit"):
            corvanel.read(path, max_memory=limit)


def test_the_module_default_is_what_set_max_memory_set(tmp_path, one_gib_default):
    assert corvanel.get_max_memory() == 1 << 30
    figures = np.zeros((1000, 1000), bool)
    corvanel.set_max_memory(1 * MiB)
    with pytest.raises(ValueError, match="more than the limit of 1 MiB"):
        corvanel.thin(figures)
    assert corvanel.thin(figures, max_memory="8M").shape == (1000, 1000)  # the call's own wins
    corvanel.set_max_memory("64M")
    assert corvanel.thin(figures).shape == (1000, 1000)


@pytest.mark.parametrize("value, error, words", [
    (0, ValueError, "at least 1 byte, got 0"),
    (-5, ValueError, "at least 1 byte, got -5"),
    ("4X", ValueError, "'4X' is not a size such as '4G'"),
    ("", ValueError, "is not a size"),
    (1.5, TypeError, "got float"),
    (True, TypeError, "got bool"),
    (1 << 70, ValueError, "more than a size can hold"),
])
def test_sizes_that_are_not_sizes_are_refused_everywhere(value, error, words):
    with pytest.raises(error, match=words):
        corvanel.thin(np.zeros((2, 2), bool), max_memory=value)
    with pytest.raises(error, match=words):
        corvanel.set_max_memory(value)


def test_an_a0_page_at_600_dpi_goes_through_by_default(tmp_path):
    """28086 x 19866, as a scanner gives it: read as an RGB array and
    thinned, with the default limit of this machine."""
    from PIL import Image
    path = tmp_path / "a0.tif"
    page = Image.new("1", (28086, 19866), 1)
    page.paste(0, (1000, 1000, 27000, 1100))  # a thick rule
    page.save(path, compression="group4")
    del page
    rgb = corvanel.read(path)
    assert rgb.shape == (19866, 28086, 3)
    figures = rgb[:, :, 2] <= 128
    del rgb
    thinned = corvanel.thin(figures)
    assert thinned.shape == figures.shape
    assert 0 < thinned.sum() < figures.sum()


INTERRUPTED_CHILD = textwrap.dedent("""
    import os, signal, threading, time
    import numpy as np
    import corvanel

    def rss():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    n = 12000
    y, x = np.ogrid[:n, :n]
    disc = (y - n / 2) ** 2 + (x - n / 2) ** 2 < (0.45 * n) ** 2  # seconds of passes
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    corvanel.thin(disc[:64, :64])
    for attempt in range(6):
        if attempt == 2:
            before = rss()
        timer = threading.Timer(0.3, interrupt)
        timer.start()
        try:
            corvanel.thin(disc, threads=1)
            print("finished", flush=True)
        except KeyboardInterrupt:
            print(f"interrupted {time.monotonic() - sent[-1]:.3f}", flush=True)
        timer.join()
    print(f"grew {rss() - before}", flush=True)
""")


def test_ctrl_c_stops_a_long_thin_at_once_and_leaks_nothing():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED_CHILD], capture_output=True,
                          text=True, timeout=120, env=os.environ)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.split("\n")
    latencies = [float(line.split()[1]) for line in lines if line.startswith("interrupted")]
    assert len(latencies) == 6, done.stdout
    # A bound far above the engine's, so a busy machine does not fail it;
    # bench/peers/python_peers.py prints the real figure.
    assert max(latencies) < 1.0, latencies
    grew = int(next(line for line in lines if line.startswith("grew")).split()[1])
    # The plane of 144 Mpx or the result array, left behind by each of the
    # last four, would be hundreds of MiB. (The first calls may leave the
    # allocator's heaps of the engine's threads, some 64 MiB, for reuse.)
    assert grew < 32 * MiB, grew
