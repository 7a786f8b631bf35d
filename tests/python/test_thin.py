"""corvanel.thin judged by the literal thinning (the judge of the engine's
own tests), on random figures touching the edges, in every memory layout,
on one thread and two."""

import threading

import numpy as np
import pytest

import corvanel
from conftest import blobs
from corvanel_judge import literal_thin

# (height, width): single pixels, single rows and columns, the smallest
# squares, and pictures wide enough (62 and more) for two threads.
SIZES = [(1, 1), (1, 9), (9, 1), (2, 2), (3, 3), (5, 64), (64, 5), (17, 23), (40, 70), (70, 100)]


def random_cases():
    rng = np.random.default_rng(16)
    for height, width in SIZES:
        for density in (0.2, 0.5, 0.9):
            yield f"noise {height}x{width} {density}", rng.random((height, width)) < density
        yield f"blobs {height}x{width}", blobs(rng, height, width, 6)


CASES = list(random_cases())


@pytest.mark.parametrize("name, figures", CASES, ids=[name for name, _ in CASES])
def test_bool_figures_thin_as_the_literal_thinning_on_one_thread_and_two(name, figures):
    expected, expected_passes = literal_thin(figures)
    for threads in (1, 2):
        thinned, passes = corvanel.thin(figures, threads=threads, return_passes=True)
        assert thinned.dtype == np.bool_ and thinned.shape == figures.shape
        np.testing.assert_array_equal(thinned, expected, err_msg=f"{threads} threads")
        assert passes == expected_passes


@pytest.mark.parametrize("name, figures", CASES[::4], ids=[name for name, _ in CASES[::4]])
def test_uint8_figures_are_any_non_zero_value_and_keep_it(name, figures):
    rng = np.random.default_rng(len(name))
    values = np.where(figures, rng.integers(1, 256, figures.shape), 0).astype(np.uint8)
    expected, _ = literal_thin(figures)
    thinned = corvanel.thin(values)
    assert thinned.dtype == np.uint8
    np.testing.assert_array_equal(thinned, np.where(expected, values, 0))


def layouts():
    """Views of a picture that NumPy does not lay out row after row."""
    rng = np.random.default_rng(3)
    base = blobs(rng, 61, 83, 10)
    readonly = base.copy()
    readonly.flags.writeable = False
    return {
        "Fortran order": np.asfortranarray(base),
        "transposed": base.T,
        "reversed both ways": base[::-1, ::-1],
        "every second row, every third column": base[::2, ::3],
        "columns of a wider array": base[:, 10:50],
        "bool view of uint8 bytes": (base.astype(np.uint8) * 7).view(np.bool_),
        "read-only": readonly,
    }


@pytest.mark.parametrize("name", list(layouts()))
def test_any_memory_layout_thins_as_its_contiguous_copy_and_is_left_unchanged(name):
    view = layouts()[name]
    before = view.copy()
    expected, _ = literal_thin(np.ascontiguousarray(view != 0))
    thinned = corvanel.thin(view)
    np.testing.assert_array_equal(thinned != 0, expected)
    assert thinned.flags.c_contiguous
    np.testing.assert_array_equal(view, before)


def test_default_threads_give_the_same_result_on_a_picture_big_enough_for_two():
    figures = blobs(np.random.default_rng(7), 800, 800, 200, largest=30)
    one, passes = corvanel.thin(figures, threads=1, return_passes=True)
    default, default_passes = corvanel.thin(figures, return_passes=True)
    np.testing.assert_array_equal(default, one)
    assert default_passes == passes > 2


def test_python_threads_thin_at_once_each_its_own_picture():
    rng = np.random.default_rng(11)
    pictures = [blobs(rng, 150, 200, 20, largest=15) for _ in range(4)]
    expected = [literal_thin(p)[0] for p in pictures]
    results = [None] * len(pictures)

    def work(i):
        for _ in range(5):
            results[i] = corvanel.thin(pictures[i], threads=1 + i % 2)

    workers = [threading.Thread(target=work, args=(i,)) for i in range(len(pictures))]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for result, judge in zip(results, expected):
        np.testing.assert_array_equal(result, judge)


@pytest.mark.parametrize("image, kwargs, error, words", [
    (np.zeros((3, 3)), {}, TypeError, "got float64"),
    (np.zeros((3, 3), np.int32), {}, TypeError, "got int32"),
    (None, {}, TypeError, "got object"),
    (np.zeros(5, bool), {}, ValueError, "shape (5,)"),
    (np.zeros((2, 2, 2), bool), {}, ValueError, "shape (2, 2, 2)"),
    (np.zeros((0, 4), bool), {}, ValueError, "empty: shape (0, 4)"),
    (np.zeros((3, 3), bool), {"threads": 0}, ValueError, "threads must be at least 1, got 0"),
    (np.zeros((3, 3), bool), {"threads": 1.5}, TypeError, "threads"),
    # Past the memory limit; broadcast, so nothing is allocated.
    (np.broadcast_to(np.True_, (20000, 20000)), {"max_memory": "512M"}, ValueError,
     "shape (20000, 20000) needs 816 MiB, more than the limit of 512 MiB (max_memory="),
], ids=["float", "int32", "None", "1-D", "3-D", "empty", "no threads", "float threads",
        "too large"])
def test_wrong_arguments_raise_errors_naming_them(image, kwargs, error, words):
    with pytest.raises(error) as raised:
        corvanel.thin(image, **kwargs)
    assert words in str(raised.value)
