"""Shared helpers of the Python tests. ctest runs them with the module and
the judge module on PYTHONPATH, and names the programs and folders they use
in the environment (tests/python/CMakeLists.txt)."""

import os
import pathlib

import numpy as np
import pytest

import corvanel

TEST_DATA = pathlib.Path(os.environ.get(
    "CORVANEL_TEST_DATA", pathlib.Path(__file__).resolve().parents[1] / "data"))


def blobs(rng, height, width, count, largest=None):
    """Filled rectangles and discs at random places, many of them cut by the
    picture's edges, so figures press against every side; `largest` bounds
    their half-size (by default a third of the shorter side)."""
    figures = np.zeros((height, width), dtype=bool)
    ys, xs = np.ogrid[:height, :width]
    for _ in range(count):
        cy, cx = rng.integers(-2, height + 2), rng.integers(-2, width + 2)
        r = rng.integers(1, (largest or max(1, min(height, width) // 3)) + 1)
        if rng.random() < 0.5:
            figures[max(cy - r, 0):cy + r, max(cx - r, 0):cx + r] = True
        else:
            figures |= (ys - cy) ** 2 + (xs - cx) ** 2 <= r * r
    return figures


@pytest.fixture
def one_gib_default():
    """The module's default memory limit at 1 GiB for one test, whatever the
    machine's memory, and back after it."""
    before = corvanel.get_max_memory()
    corvanel.set_max_memory("1G")
    yield
    corvanel.set_max_memory(before)
