"""The choices for real scans, each against a reference: the ink against
NumPy, Sauvola's threshold against scikit-image's threshold_sauvola, and
remove_small_objects / remove_small_holes against scikit-image's functions
of those names."""

import numpy as np
import pytest
from skimage.filters import threshold_sauvola
from skimage import morphology

import corvanel


def levels_of(rgb, channel, invert):
    r, g, b = (rgb[..., i].astype(np.int64) for i in range(3))
    level = {
        "blue": b,
        "green": g,
        "red": r,
        "grey": (299 * r + 587 * g + 114 * b + 500) // 1000,  # luma rounded half up
    }[channel]
    return 255 - level if invert else level


@pytest.mark.parametrize("channel", ["blue", "green", "red", "grey"])
@pytest.mark.parametrize("invert", [False, True])
@pytest.mark.parametrize("threshold", [0, 77, 128, 254])
def test_the_ink_is_the_channel_chosen_at_or_below_the_threshold(channel, invert, threshold):
    rgb = np.random.default_rng(threshold).integers(0, 256, (31, 47, 3), dtype=np.uint8)
    expected = levels_of(rgb, channel, invert) <= threshold
    figures = corvanel.binarize(rgb, threshold, channel=channel, invert=invert)
    np.testing.assert_array_equal(figures, expected)


def test_luma_rounds_halves_up_on_every_grey_and_pure_colour():
    # Greys come out as themselves; 0.5-steps are where rounding shows.
    values = np.arange(256, dtype=np.uint8)
    greys = np.stack([values] * 3, axis=-1)[None]
    for level in (0, 100, 200, 255):
        np.testing.assert_array_equal(corvanel.binarize(greys, level, channel="grey")[0],
                                      values <= level)
    # 299 * 1 + 587 * 0 + 114 * 0 + 500 = 799 -> 0; red 2 -> 1098 -> 1.
    reds = np.array([[[1, 0, 0], [2, 0, 0]]], dtype=np.uint8)
    np.testing.assert_array_equal(corvanel.binarize(reds, 0, channel="grey"), [[True, False]])


@pytest.mark.parametrize("channel, invert", [("grey", False), ("red", True), ("blue", True)])
def test_otsu_sees_the_ink_as_a_grey_picture_of_its_levels(channel, invert):
    rng = np.random.default_rng(4)
    rgb = rng.integers(0, 256, (40, 50, 3), dtype=np.uint8)
    rgb[10:30, 10:40] //= 3  # two classes
    grey = levels_of(rgb, channel, invert).astype(np.uint8)
    np.testing.assert_array_equal(
        corvanel.binarize(rgb, "otsu", channel=channel, invert=invert),
        corvanel.binarize(np.stack([grey] * 3, axis=-1), "otsu"))


# ---------------------------------------------------------------------------
# Sauvola against scikit-image


def lamp_lit_page(height, width, seed):
    """Strokes on paper lit from one corner, with grain."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    light = 1.0 - 0.6 * np.hypot(x - 0.2 * width, y - 0.1 * height) / np.hypot(width, height)
    ink = np.zeros((height, width), bool)
    for _ in range(max(3, height * width // 400)):
        cy, cx, r = rng.integers(0, height), rng.integers(0, width), rng.integers(2, 9)
        ring = np.abs(np.hypot(x - cx, y - cy) - r) < 1.2
        ink |= ring
    page = np.where(ink, 60.0, 225.0) * light + rng.normal(0, 6, (height, width))
    return np.clip(np.rint(page), 0, 255).astype(np.uint8)


PICTURES = {
    "lamp-lit page": lambda: lamp_lit_page(120, 160, 1),
    "noise": lambda: np.random.default_rng(2).integers(0, 256, (64, 80), dtype=np.uint8),
    "two levels": lambda: np.where(np.random.default_rng(3).random((50, 70)) < 0.3, 0,
                                   255).astype(np.uint8),
    "flat grey": lambda: np.full((20, 30), 140, np.uint8),
    # Smaller than the window: the mirror folds back and forth.
    "smaller than the window": lambda: lamp_lit_page(7, 11, 4),
    "one row": lambda: np.random.default_rng(5).integers(0, 256, (1, 90), dtype=np.uint8),
    "one column": lambda: np.random.default_rng(6).integers(0, 256, (90, 1), dtype=np.uint8),
}

near_threshold = {}  # pixels within 1e-6 of the threshold, by case


@pytest.mark.parametrize("picture", PICTURES)
@pytest.mark.parametrize("window, k", [(3, 0.2), (15, 0.2), (25, 0.2), (51, 0.5), (25, 0.0)])
def test_sauvola_agrees_with_scikit_image(picture, window, k):
    level = PICTURES[picture]()
    threshold = threshold_sauvola(level, window_size=window, k=k, r=128)
    expected = level <= threshold
    figures = corvanel.binarize(np.stack([level] * 3, axis=-1), "sauvola", window=window, k=k)
    near = np.abs(level - threshold) < 1e-6
    differ = figures != expected
    assert not np.any(differ & ~near), np.argwhere(differ & ~near)[:5]
    near_threshold[(picture, window, k)] = (int(near.sum()), int(differ.sum()))


@pytest.mark.parametrize("window", [609, 611])
def test_sauvola_agrees_with_scikit_image_on_either_side_of_the_widest_screened_window(window):
    # Up to 609 most pixels are decided without a square root; wider
    # windows take scikit-image's steps everywhere.
    level = lamp_lit_page(640, 200, window)
    threshold = threshold_sauvola(level, window_size=window, k=0.2, r=128)
    figures = corvanel.binarize(np.stack([level] * 3, axis=-1), "sauvola", window=window)
    near = np.abs(level - threshold) < 1e-6
    assert not np.any((figures != (level <= threshold)) & ~near)
    assert 0 < figures.sum() < figures.size


def test_sauvola_says_how_many_pixels_lay_within_1e6_of_the_threshold():
    # Printed with -s; the cases above have run by now.
    near = sum(n for n, _ in near_threshold.values())
    differ = sum(d for _, d in near_threshold.values())
    print(f"\nSauvola: {near} pixels within 1e-6 of the threshold in {len(near_threshold)} "
          f"cases, {differ} decided otherwise than scikit-image")
    assert len(near_threshold) == len(PICTURES) * 5


def test_sauvola_takes_the_ink_first():
    rgb = np.stack([lamp_lit_page(40, 60, 7)] * 3, axis=-1)
    rgb[..., 2] = 255 - rgb[..., 2]  # blue inverted, red and green as they are
    np.testing.assert_array_equal(
        corvanel.binarize(rgb, "sauvola", channel="blue", invert=True, window=9),
        corvanel.binarize(rgb, "sauvola", channel="red", window=9))


# ---------------------------------------------------------------------------
# Specks and holes against scikit-image


def random_figures(shape, density, seed):
    """Blobs and specks of every size, many of them cut by the edge."""
    rng = np.random.default_rng(seed)
    mask = rng.random(shape) < density
    blobs = rng.random(shape) < 0.02
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            mask |= np.roll(np.roll(blobs, dy, 0), dx, 1)
    return mask


MASKS = [((40, 60), 0.2, 1), ((64, 64), 0.45, 2), ((33, 90), 0.6, 3), ((1, 50), 0.5, 4),
         ((50, 1), 0.5, 5), ((100, 120), 0.35, 6)]


@pytest.mark.parametrize("shape, density, seed", MASKS)
@pytest.mark.parametrize("min_size", [0, 1, 2, 3, 5, 9, 20, 64])
def test_remove_small_objects_is_scikit_images_with_8_connectivity(shape, density, seed, min_size):
    mask = random_figures(shape, density, seed)
    expected = morphology.remove_small_objects(mask, min_size, connectivity=2)
    np.testing.assert_array_equal(corvanel.remove_small_objects(mask, min_size), expected)


@pytest.mark.parametrize("shape, density, seed", MASKS)
@pytest.mark.parametrize("area", [0, 1, 2, 3, 5, 9, 20, 64])
def test_remove_small_holes_is_scikit_images_with_4_connectivity_but_for_the_edge(
        shape, density, seed, area):
    mask = random_figures(shape, 1 - density, seed)  # more figure than background
    # scikit-image fills small background pieces touching the edge as well;
    # a white frame wide enough joins them into one piece too big to fill.
    pad = area + 1
    framed = np.pad(mask, pad, constant_values=False)
    expected = morphology.remove_small_holes(framed, area, connectivity=1)[pad:-pad, pad:-pad]
    np.testing.assert_array_equal(corvanel.remove_small_holes(mask, area), expected)
    # And the difference is real: some small piece at the edge stays open.
    if area > 1:
        plain = morphology.remove_small_holes(mask, area, connectivity=1)
        assert np.array_equal(plain, expected) or not np.array_equal(
            corvanel.remove_small_holes(mask, area), plain)


def test_a_hole_of_exactly_the_threshold_stays_and_one_fewer_is_filled():
    ring = np.ones((5, 6), bool)
    ring[1:4, 1:5] = True
    ring[2, 2:4] = False  # a hole of 2 pixels
    assert not corvanel.remove_small_holes(ring, 2)[2, 2:4].any()
    assert corvanel.remove_small_holes(ring, 3)[2, 2:4].all()
    assert ring.sum() == 28
    assert np.array_equal(corvanel.remove_small_objects(ring, 28), ring)
    assert not corvanel.remove_small_objects(ring, 29).any()


@pytest.mark.parametrize("call, words", [
    (lambda: corvanel.binarize(np.zeros((2, 2, 3), np.uint8), "sauvola", window=4), "window"),
    (lambda: corvanel.binarize(np.zeros((2, 2, 3), np.uint8), "sauvola", window=1), "window"),
    (lambda: corvanel.binarize(np.zeros((2, 2, 3), np.uint8), "sauvola", k=1.5), "k must"),
    (lambda: corvanel.binarize(np.zeros((2, 2, 3), np.uint8), "sauvola", k=float("nan")), "k must"),
    (lambda: corvanel.binarize(np.zeros((2, 2, 3), np.uint8), "niblack"), "'niblack'"),
    (lambda: corvanel.binarize(np.zeros((2, 2, 3), np.uint8), channel="alpha"), "'alpha'"),
    (lambda: corvanel.remove_small_objects(np.zeros((2, 2), bool), -1), "min_size"),
    (lambda: corvanel.remove_small_holes(np.zeros((2, 2), bool), -1), "area_threshold"),
    (lambda: corvanel.remove_small_holes(np.zeros((2, 2, 2), bool), 3), "shape (2, 2, 2)"),
    (lambda: corvanel.thin(np.zeros((2, 2), bool), edge="black"), "'black'"),
], ids=["even window", "window 1", "k above 1", "k nan", "unknown threshold", "unknown channel",
        "negative min_size", "negative area", "3-D mask", "unknown edge"])
def test_bad_values_raise_value_errors_naming_them(call, words):
    with pytest.raises(ValueError) as raised:
        call()
    assert words in str(raised.value)


@pytest.mark.parametrize("shape, density, seed", MASKS)
@pytest.mark.parametrize("dtype", [bool, np.uint8])
def test_a_white_edge_thins_as_a_white_frame_cut_off_again(shape, density, seed, dtype):
    mask = random_figures(shape, density, seed)
    if dtype is np.uint8:
        mask = mask.astype(np.uint8) * 200  # the kept pixels keep their value
    framed = np.pad(mask, 1)
    expected = corvanel.thin(framed)[1:-1, 1:-1]
    got = corvanel.thin(mask, edge="white")
    assert got.dtype == mask.dtype
    np.testing.assert_array_equal(got, expected)
