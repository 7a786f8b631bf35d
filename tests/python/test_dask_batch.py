"""examples/dask_batch.py on a cluster of two worker processes that the
test starts, over a folder of 20 small pictures of five formats, a broken
file, and two pictures whose results would clash."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest
from dask.distributed import LocalCluster
from PIL import Image

import corvanel
from conftest import blobs

# Tornado, under distributed, warns of its own use of asyncio.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

EXAMPLE = pathlib.Path(os.environ.get(
    "CORVANEL_EXAMPLES", pathlib.Path(__file__).resolve().parents[2] / "examples")) / "dask_batch.py"


@pytest.fixture(scope="module")
def cluster():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster:
        yield cluster


# The pictures' formats in turn, who writes them, and the suffix of the
# result: the picture's own where corvanel writes that format, PNG otherwise.
FORMATS = [
    (".jpg", "Pillow", ".png"),
    (".png", "corvanel", ".png"),
    (".tif", "Pillow", ".tif"),
    (".ppm", "Pillow", ".png"),
    (".bmp", "corvanel", ".bmp"),
]


def make_pictures(folder):
    """20 pictures of dark figures on a light ground, four of each format
    (those of Pillow JPEG of quality 95, LZW TIFF and raw PPM), a broken
    bitmap, a file that is no picture, and a JPEG and a PNG of one name.
    Returns the pictures with the names of their results."""
    rng = np.random.default_rng(20)
    pictures = {}
    for i in range(20):
        height, width = rng.integers(20, 60, 2)
        figures = blobs(rng, height, width, 5, largest=8)
        rgb = np.where(figures[..., None], 30, 220).astype(np.uint8).repeat(3, axis=2)
        suffix, writer, result = FORMATS[i % len(FORMATS)]
        name = folder / f"page{i:02}{suffix}"
        if writer == "Pillow":
            options = {".jpg": {"quality": 95}, ".tif": {"compression": "tiff_lzw"}}
            Image.fromarray(rgb).save(name, **options.get(suffix, {}))
        else:
            corvanel.write(name, rgb)
        pictures[name] = folder / f"page{i:02}-thin{result}"
    (folder / "broken.bmp").write_bytes(b"BM\x00\x00")
    (folder / "notes.txt").write_text("not a picture")
    for clash in ("clash.jpg", "clash.png"):
        Image.new("RGB", (5, 5)).save(folder / clash)
    return pictures


def run_example(folder, cluster):
    return subprocess.run([sys.executable, str(EXAMPLE), str(folder),
                           "--scheduler", cluster.scheduler_address, "--partition-size", "3"],
                          capture_output=True, text=True, timeout=240)


def test_every_picture_is_thinned_beside_itself_and_the_broken_and_clashing_are_named(
        tmp_path, cluster):
    pictures = make_pictures(tmp_path)
    run = run_example(tmp_path, cluster)
    assert run.returncode == 1, run.stderr
    assert "100% Completed" in run.stdout  # Dask's progress bar
    assert "20 of 23 pictures thinned" in run.stdout
    for name in ("broken.bmp", "clash.jpg", "clash.png"):
        assert str(tmp_path / name) in run.stderr
    assert "would all be written as " + str(tmp_path / "clash-thin.png") in run.stderr
    for picture, result in pictures.items():
        expected = corvanel.thin(corvanel.binarize(corvanel.read(picture)))
        written = corvanel.read(result)
        np.testing.assert_array_equal(written[..., 0] == 0, expected, err_msg=picture.name)
        if result.suffix != ".bmp":
            with Image.open(result) as im:
                assert im.mode == "1", result.name
    assert sorted(tmp_path.glob("*-thin.*")) == sorted(pictures.values())

    # The results are not pictures to thin the next time.
    for name in ("broken.bmp", "clash.png"):
        (tmp_path / name).unlink()
    again = run_example(tmp_path, cluster)
    assert again.returncode == 0, again.stderr
    assert "21 of 21 pictures thinned" in again.stdout
    assert not list(tmp_path.glob("*-thin-thin.*"))
