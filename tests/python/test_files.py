"""corvanel.read and corvanel.write, and the whole road from a file to a
thinned picture against corvanel-thin."""

import os
import pathlib
import subprocess

import numpy as np
import pytest
from PIL import Image

import corvanel
from conftest import TEST_DATA, blobs

CORVANEL_THIN = os.environ.get("CORVANEL_THIN", "corvanel-thin")

# Every committed picture with its independent decoding beside it (the
# fixture scripts in tests/platform/raster made both).
PICTURES = sorted(path.name for path in TEST_DATA.iterdir()
                  if path.suffix in (".bmp", ".jpg") and path.with_suffix(".ppm").exists())


@pytest.mark.parametrize("name", PICTURES)
def test_read_gives_the_independent_decoding_in_red_green_blue(name):
    rgb = corvanel.read(TEST_DATA / name)
    expected = np.asarray(Image.open((TEST_DATA / name).with_suffix(".ppm")).convert("RGB"))
    assert rgb.dtype == np.uint8
    np.testing.assert_array_equal(rgb, expected)


def random_rgb(height, width, seed=0):
    return np.random.default_rng(seed).integers(0, 256, (height, width, 3), dtype=np.uint8)


@pytest.mark.parametrize("name, rgb", [
    ("odd width, rows padded", random_rgb(7, 13)),
    ("one pixel", random_rgb(1, 1)),
    ("blue, green, red reversed in place", random_rgb(9, 6)[..., ::-1]),
    ("Fortran order", np.asfortranarray(random_rgb(5, 11))),
], ids=lambda value: value if isinstance(value, str) else "")
def test_what_write_writes_read_reads_back(tmp_path, name, rgb):
    path = tmp_path / "picture.bmp"
    corvanel.write(path, rgb)
    np.testing.assert_array_equal(corvanel.read(path), rgb)


def test_figures_are_written_black_on_white_under_any_name_the_system_takes(tmp_path):
    figures = np.array([[True, False, False], [False, True, True]])
    for path in (tmp_path / "線.BMP", str(tmp_path / "plain.bmp"), os.fsencode(tmp_path / "b.bmp")):
        corvanel.write(path, figures)
        rgb = corvanel.read(path)
        np.testing.assert_array_equal(rgb, np.where(figures, 0, 255)[..., None].repeat(3, axis=2))


def cli_thin(source, target):
    subprocess.run([CORVANEL_THIN, str(source), str(target)], check=True, capture_output=True)


@pytest.mark.parametrize("name", PICTURES)
def test_read_binarize_thin_gives_what_corvanel_thin_gives(tmp_path, name):
    cli_thin(TEST_DATA / name, tmp_path / "cli.bmp")
    thinned = corvanel.thin(corvanel.binarize(corvanel.read(TEST_DATA / name)))
    np.testing.assert_array_equal(thinned, corvanel.read(tmp_path / "cli.bmp")[..., 0] == 0)


def test_the_result_written_is_the_file_corvanel_thin_writes_byte_for_byte(tmp_path):
    rng = np.random.default_rng(2)
    figures = blobs(rng, 90, 131, 25, largest=12)
    rgb = np.where(figures[..., None], rng.integers(0, 129, (90, 131, 3)),
                   rng.integers(129, 256, (90, 131, 3))).astype(np.uint8)
    corvanel.write(tmp_path / "scan.bmp", rgb)
    cli_thin(tmp_path / "scan.bmp", tmp_path / "cli.bmp")
    corvanel.write(tmp_path / "ours.bmp",
                   corvanel.thin(corvanel.binarize(corvanel.read(tmp_path / "scan.bmp"))))
    assert (tmp_path / "ours.bmp").read_bytes() == (tmp_path / "cli.bmp").read_bytes()


def test_files_that_cannot_be_read_raise_os_errors_naming_them(tmp_path):
    (tmp_path / "garbage.bmp").write_bytes(b"BM not really a bitmap")
    (tmp_path / "folder.jpg").mkdir()
    (tmp_path / "picture.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    cases = [
        ("missing.bmp", FileNotFoundError),
        ("folder.jpg", IsADirectoryError),
        ("garbage.bmp", OSError),
        ("picture.png", OSError),
    ]
    for name, error in cases:
        path = str(tmp_path / name)
        with pytest.raises(error) as raised:
            corvanel.read(path)
        assert path in str(raised.value), name


@pytest.mark.parametrize("name, array, error, words", [
    ("picture.png", np.zeros((2, 2), bool), ValueError, "only .bmp files are written"),
    ("missing folder/picture.bmp", np.zeros((2, 2), bool), OSError, "missing folder/picture.bmp"),
    ("picture.bmp", np.zeros((2, 2), np.uint8), TypeError, "must be of dtype bool, got uint8"),
    ("picture.bmp", np.zeros((2, 2, 3)), TypeError, "got float64"),
    ("picture.bmp", np.zeros((2, 2, 4), np.uint8), ValueError, "got shape (2, 2, 4)"),
    ("picture.bmp", np.zeros((0, 2, 3), np.uint8), ValueError, "empty"),
    ("picture.bmp", np.broadcast_to(np.uint8(0), (20000, 20000, 3)), ValueError,
     "shape (20000, 20000, 3) is too large"),
], ids=["png", "missing folder", "uint8 figures", "float", "four channels", "empty", "too large"])
def test_what_cannot_be_written_raises_and_leaves_no_file(tmp_path, name, array, error, words):
    with pytest.raises(error) as raised:
        corvanel.write(tmp_path / name, array)
    assert words in str(raised.value)
    assert list(pathlib.Path(tmp_path).iterdir()) == []
