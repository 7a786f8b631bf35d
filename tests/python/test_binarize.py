"""corvanel.binarize: the window's rule on the blue byte, judged by the
engine's own Binarize."""

import numpy as np
import pytest

import corvanel
from corvanel_judge import engine_binarize


def test_blue_at_or_below_the_threshold_is_figure_and_red_and_green_play_no_part():
    # (red, green, blue) -> figure, at the window's threshold 128.
    table = [
        ((255, 255, 128), True),
        ((0, 0, 129), False),
        ((255, 0, 0), True),  # pure red
        ((0, 0, 255), False),  # pure blue
        ((255, 255, 255), False),
        ((0, 0, 0), True),
    ]
    rgb = np.array([[pixel for pixel, _ in table]], dtype=np.uint8)
    np.testing.assert_array_equal(corvanel.binarize(rgb), [[figure for _, figure in table]])


@pytest.mark.parametrize("threshold", [0, 1, 127, 128, 129, 254, 255])
def test_every_threshold_agrees_with_the_engine(threshold):
    rgb = np.random.default_rng(threshold % 1000).integers(0, 256, (13, 17, 3), dtype=np.uint8)
    figures = corvanel.binarize(rgb, threshold)
    assert figures.dtype == np.bool_ and figures.shape == (13, 17)
    np.testing.assert_array_equal(figures, engine_binarize(rgb, threshold))


@pytest.mark.parametrize("threshold", [-1, 256, 2**31 - 1, -2**31])
def test_thresholds_past_a_byte_are_refused_as_the_command_line_refuses_them(threshold):
    rgb = np.zeros((2, 2, 3), dtype=np.uint8)
    with pytest.raises(ValueError, match=f"threshold {threshold} is not a level from 0 to 255"):
        corvanel.binarize(rgb, threshold)


def test_views_are_read_where_they_lie():
    rgb = np.random.default_rng(5).integers(0, 256, (20, 30, 3), dtype=np.uint8)
    bgr = np.ascontiguousarray(rgb[..., ::-1])  # as OpenCV keeps pictures
    expected = corvanel.binarize(rgb)
    np.testing.assert_array_equal(corvanel.binarize(bgr[..., ::-1]), expected)
    np.testing.assert_array_equal(corvanel.binarize(np.asfortranarray(rgb)), expected)
    np.testing.assert_array_equal(corvanel.binarize(rgb.transpose(1, 0, 2)), expected.T)
    np.testing.assert_array_equal(corvanel.binarize(rgb[::3, ::-2]), expected[::3, ::-2])


@pytest.mark.parametrize("rgb, threshold, error, words", [
    (np.zeros((2, 2, 3)), 128, TypeError, "got float64"),
    (np.zeros((2, 2), np.uint8), 128, ValueError, "got shape (2, 2)"),
    (np.zeros((2, 2, 4), np.uint8), 128, ValueError, "got shape (2, 2, 4)"),
    (np.zeros((0, 2, 3), np.uint8), 128, ValueError, "empty: shape (0, 2, 3)"),
    (np.zeros((2, 2, 3), np.uint8), 2**31, TypeError, "threshold"),
    (np.zeros((2, 2, 3), np.uint8), 128.0, TypeError, "threshold"),
], ids=["float", "2-D", "four channels", "empty", "threshold past int32", "float threshold"])
def test_wrong_arguments_raise_errors_naming_them(rgb, threshold, error, words):
    with pytest.raises(error) as raised:
        corvanel.binarize(rgb, threshold)
    assert words in str(raised.value)
