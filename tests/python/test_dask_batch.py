"""examples/dask_batch.py on a cluster of two worker processes that the
test starts, over a folder of 20 small pictures and one broken file."""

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


def make_pictures(folder):
    """15 bitmaps and 5 JPEG pictures (from Pillow) of dark figures on a
    light ground, a broken bitmap, and a file that is no picture."""
    rng = np.random.default_rng(20)
    names = []
    for i in range(20):
        height, width = rng.integers(20, 60, 2)
        figures = blobs(rng, height, width, 5, largest=8)
        rgb = np.where(figures[..., None], 30, 220).astype(np.uint8).repeat(3, axis=2)
        name = folder / (f"page{i:02}.jpg" if i % 4 == 0 else f"page{i:02}.bmp")
        if name.suffix == ".jpg":
            Image.fromarray(rgb).save(name, quality=95)
        else:
            corvanel.write(name, rgb)
        names.append(name)
    (folder / "broken.bmp").write_bytes(b"BM\x00\x00")
    (folder / "notes.txt").write_text("not a picture")
    return names


def run_example(folder, cluster):
    return subprocess.run([sys.executable, str(EXAMPLE), str(folder),
                           "--scheduler", cluster.scheduler_address, "--partition-size", "3"],
                          capture_output=True, text=True, timeout=240)


def test_every_picture_is_thinned_beside_itself_and_the_broken_one_is_named(tmp_path, cluster):
    names = make_pictures(tmp_path)
    run = run_example(tmp_path, cluster)
    assert run.returncode == 1, run.stderr
    assert "100% Completed" in run.stdout  # Dask's progress bar
    assert "20 of 21 pictures thinned" in run.stdout
    assert str(tmp_path / "broken.bmp") in run.stderr
    for name in names:
        expected = corvanel.thin(corvanel.binarize(corvanel.read(name)))
        written = corvanel.read(name.with_name(name.stem + "-thin.bmp"))
        np.testing.assert_array_equal(written[..., 0] == 0, expected, err_msg=name.name)
    assert sorted(p.name for p in tmp_path.glob("*-thin.bmp")) == \
        sorted(name.stem + "-thin.bmp" for name in names)

    # The results are not pictures to thin the next time.
    (tmp_path / "broken.bmp").unlink()
    again = run_example(tmp_path, cluster)
    assert again.returncode == 0, again.stderr
    assert "20 of 20 pictures thinned" in again.stdout
    assert not list(tmp_path.glob("*-thin-thin.bmp"))
