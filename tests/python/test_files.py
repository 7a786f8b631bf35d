"""corvanel.read and corvanel.write, and the whole road from a file to a
thinned picture against corvanel-thin."""

import os
import pathlib
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pytest
from PIL import Image

import corvanel
from conftest import TEST_DATA, blobs

CORVANEL_THIN = os.environ.get("CORVANEL_THIN", "corvanel-thin")

# Every committed picture with its independent decoding beside it (the
# fixture scripts in tests/platform/raster and tests/platform/formats made both).
PICTURES = sorted(path.name for path in TEST_DATA.iterdir()
                  if path.suffix in (".bmp", ".jpg") and path.with_suffix(".ppm").exists())


@pytest.mark.parametrize("name", PICTURES)
def test_read_gives_the_independent_decoding_in_red_green_blue(name):
    rgb = corvanel.read(TEST_DATA / name)
    expected = np.asarray(Image.open((TEST_DATA / name).with_suffix(".ppm")).convert("RGB"))
    assert rgb.dtype == np.uint8
    np.testing.assert_array_equal(rgb, expected)


CODECS = TEST_DATA / "codecs"


def pillow_rgb(path):
    """Pillow's decoding of a picture file as corvanel.read gives it:
    transparent pixels laid over white, 16-bit greys scaled to 8 bits (for
    those Pillow's own conversion to RGB clips instead)."""
    with Image.open(path) as im:
        if im.mode in ("I", "I;16"):
            scaled = (np.asarray(im, dtype=np.uint32) * 255 + 32767) // 65535
            return scaled.astype(np.uint8)[..., None].repeat(3, axis=2)
        if "A" in im.mode or "transparency" in im.info:
            white = Image.new("RGBA", im.size, "white")
            return np.asarray(Image.alpha_composite(white, im.convert("RGBA")).convert("RGB"))
        return np.asarray(im.convert("RGB"))


# Every BMP, PNG, TIFF and Netpbm fixture that make_codec_fixtures.py wrote.
# JPEG is left to the test above: Pillow decodes it with another DCT than
# ours (and djpeg -dct float), a grey level or two apart.
CODEC_PICTURES = sorted(path.name for path in CODECS.iterdir())


@pytest.mark.parametrize("name", CODEC_PICTURES)
def test_read_gives_pillows_decoding_of_every_format(name):
    np.testing.assert_array_equal(corvanel.read(CODECS / name), pillow_rgb(CODECS / name))


@pytest.mark.parametrize("fixture, name", [
    ("png-rgb8.png", "scan.jpg"),
    ("tiff-bw-g4.tif", "scan.bmp"),
    ("ppm-raw.ppm", "scan"),
    ("ref-colour.bmp", "scan.tif"),
])
def test_read_goes_by_the_content_not_the_name(tmp_path, fixture, name):
    shutil.copyfile(CODECS / fixture, tmp_path / name)
    np.testing.assert_array_equal(corvanel.read(tmp_path / name), pillow_rgb(CODECS / fixture))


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


def rgb_of(figures):
    return np.where(figures, 0, 255).astype(np.uint8)[..., None].repeat(3, axis=2)


# An odd width, so that rows of bits end inside a byte.
FIGURES = np.random.default_rng(5).random((9, 13)) < 0.4
BLACK_AND_WHITE = rgb_of(~FIGURES)
GREY = random_rgb(9, 13, seed=6)[..., :1].repeat(3, axis=2)
COLOUR = random_rgb(9, 13, seed=7)
G4, DEFLATE = 4, 8  # TIFF compression tag values


WRITES = [
    ("figures.png", FIGURES, "PNG", "1", None),
    ("black-and-white.png", BLACK_AND_WHITE, "PNG", "1", None),
    ("grey.png", GREY, "PNG", "L", None),
    ("colour.PNG", COLOUR, "PNG", "RGB", None),
    ("figures.tif", FIGURES, "TIFF", "1", G4),
    ("black-and-white.TIFF", BLACK_AND_WHITE, "TIFF", "1", G4),
    ("grey.tiff", GREY, "TIFF", "L", DEFLATE),
    ("colour.tif", COLOUR, "TIFF", "RGB", DEFLATE),
    ("figures.pbm", FIGURES, "PPM", "1", None),
    ("black-and-white.PBM", BLACK_AND_WHITE, "PPM", "1", None),
    ("figures.bmp", FIGURES, "BMP", "RGB", None),
    ("colour.Bmp", COLOUR, "BMP", "RGB", None),
]


@pytest.mark.parametrize("name, array, form, mode, compression", WRITES,
                         ids=[case[0] for case in WRITES])
def test_write_chooses_the_format_by_the_extension_in_its_smallest_form(
        tmp_path, name, array, form, mode, compression):
    path = tmp_path / name
    corvanel.write(path, array)
    expected = rgb_of(array) if array.dtype == bool else array
    with Image.open(path) as im:
        assert (im.format, im.mode) == (form, mode)
        if compression:
            assert im.tag_v2[259] == compression
        np.testing.assert_array_equal(np.asarray(im.convert("RGB")), expected)
    if form == "PPM":
        assert path.read_bytes().startswith(b"P4\n")  # raw, not plain
    np.testing.assert_array_equal(corvanel.read(path), expected)


def test_a_larger_file_written_over_leaves_only_the_new_one(tmp_path):
    corvanel.write(tmp_path / "page.tif", COLOUR)
    corvanel.write(tmp_path / "page.tif", FIGURES)
    corvanel.write(tmp_path / "fresh.tif", FIGURES)
    assert (tmp_path / "page.tif").read_bytes() == (tmp_path / "fresh.tif").read_bytes()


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


READ_FAILURES = [
    ("missing.bmp", None, FileNotFoundError, "No such file or directory"),
    ("folder.jpg", "folder", IsADirectoryError, "Is a directory"),
    ("garbage.bmp", b"BM not really a bitmap", OSError, "not a valid BMP picture"),
    ("garbage.jpg", b"\xff\xd8\xff\xe0 not really a JPEG", OSError, "not a valid JPEG picture"),
    ("signature.png", b"\x89PNG\r\n\x1a\n", OSError, "not a valid PNG picture"),
    ("cut.tif", (CODECS / "tiff-rgb-lzw.tif").read_bytes()[:100], OSError,
     "not a valid TIFF picture"),
    ("notes.png", b"hello\n", OSError, "format not recognised"),
    ("empty.tif", b"", OSError, "format not recognised"),
    # Refused by its header, before a byte of pixels is read.
    ("huge.ppm", b"P6\n30000 30000\n255\n", OSError,
     "its picture of 30000 x 30000 pixels needs 5150 MiB, more than the limit of 1024 MiB"),
]


@pytest.mark.parametrize("name, content, error, words", READ_FAILURES,
                         ids=[case[0] for case in READ_FAILURES])
def test_files_that_cannot_be_read_raise_os_errors_naming_them_and_why(
        tmp_path, one_gib_default, name, content, error, words):
    path = tmp_path / name
    if content == "folder":
        path.mkdir()
    elif content is not None:
        path.write_bytes(content)
    with pytest.raises(OSError) as raised:
        corvanel.read(str(path))
    assert type(raised.value) is error
    assert str(path) in str(raised.value)
    assert words in str(raised.value)


@pytest.mark.parametrize("name, array, error, words", [
    ("picture.jpg", np.zeros((2, 2), bool), ValueError,
     "must end in one of .bmp, .png, .pbm, .tif, .tiff"),
    ("picture", np.zeros((2, 2), bool), ValueError, "must end in one of"),
    ("missing folder/picture.png", np.zeros((2, 2), bool), FileNotFoundError,
     "missing folder/picture.png"),
    ("colour.pbm", np.full((2, 2, 3), (0, 0, 255), np.uint8), ValueError,
     "holds only black and white"),
    ("grey.pbm", np.full((2, 2, 3), 128, np.uint8), ValueError, "holds only black and white"),
    ("picture.bmp", np.zeros((2, 2), np.uint8), TypeError, "must be of dtype bool, got uint8"),
    ("picture.bmp", np.zeros((2, 2, 3)), TypeError, "got float64"),
    ("picture.bmp", np.zeros((2, 2, 4), np.uint8), ValueError, "got shape (2, 2, 4)"),
    ("picture.bmp", np.zeros((0, 2, 3), np.uint8), ValueError, "empty"),
    ("picture.bmp", np.zeros(5, bool), ValueError,
     "array must be an (H, W) bool array of figures or an (H, W, 3) uint8 array of colours, "
     "got shape (5,)"),
    ("picture.bmp", np.broadcast_to(np.uint8(0), (20000, 20000, 3)), ValueError,
     "shape (20000, 20000, 3) is too large"),
], ids=["jpg", "no extension", "missing folder", "colour pbm", "grey pbm", "uint8 figures",
        "float", "four channels", "empty", "1-D", "too large"])
def test_what_cannot_be_written_raises_and_leaves_no_file(
        tmp_path, one_gib_default, name, array, error, words):
    with pytest.raises(error) as raised:
        corvanel.write(tmp_path / name, array)
    assert type(raised.value) is error
    assert words in str(raised.value)
    assert list(pathlib.Path(tmp_path).iterdir()) == []


LANGUAGES = [
    ({}, "not a valid BMP picture: bitmap image is not valid"),
    ({"LANG": "en_GB.UTF-8"}, "not a valid BMP picture: bitmap image is not valid"),
    ({"LANG": "ja_JP.UTF-8"}, "not a valid BMP picture: ビットマップ イメージは有効ではありません"),
    ({"LC_ALL": "C.UTF-8", "LANGUAGE": "ja"},
     "not a valid BMP picture: ビットマップ イメージは有効ではありません"),
    ({"LC_ALL": "C", "LANGUAGE": "ja"}, "not a valid BMP picture: bitmap image is not valid"),
]


@pytest.mark.parametrize("locale, words", LANGUAGES,
                         ids=[" ".join(f"{k}={v}" for k, v in case[0].items()) or "no locale"
                              for case in LANGUAGES])
def test_messages_are_english_or_japanese_by_the_locale(tmp_path, locale, words):
    # The language is chosen when the module is imported: a fresh interpreter
    # for each environment, none of the test's own locale passed on.
    path = tmp_path / "garbage.bmp"
    path.write_bytes(b"BM not really a bitmap")
    environment = {"PYTHONPATH": os.environ["PYTHONPATH"], **locale}
    # A sanitizer build needs its runtime loaded first in the child too.
    environment.update({name: os.environ[name] for name in ("LD_PRELOAD", "ASAN_OPTIONS")
                        if name in os.environ})
    script = ("import corvanel, sys\n"
              "try:\n    corvanel.read(sys.argv[1])\n"
              "except OSError as e:\n    sys.stdout.buffer.write(str(e).encode())\n")
    told = subprocess.run([sys.executable, "-c", script, str(path)], env=environment,
                          capture_output=True, check=True).stdout.decode()
    assert told == f"{path}: {words}"


def cut_bmp(folder):
    """A 5 x 6 24-bit BMP of random colours without the data of its top two
    rows (a BMP stores its bottom row first, each of 16 bytes here)."""
    rgb = random_rgb(6, 5, seed=3)
    path = folder / "cut.bmp"
    corvanel.write(path, rgb)
    path.write_bytes(path.read_bytes()[:-2 * 16])
    expected = rgb.copy()
    expected[:2] = 0
    return path, expected


def cut_palette_bmp(folder):
    """A 4 x 3 8-bit BMP (Pillow's) whose colour table starts with white,
    without its top row: its missing pixels are index 0, white."""
    picture = Image.new("P", (4, 3), 1)
    picture.putpalette([255, 255, 255, 255, 0, 0])
    path = folder / "cut.bmp"
    picture.save(path)
    path.write_bytes(path.read_bytes()[:-4])
    expected = np.zeros((3, 4, 3), dtype=np.uint8)
    expected[:] = (255, 0, 0)
    expected[0] = 255
    return path, expected


def cut_tiff(folder):
    """A 40 x 40 G4 fax in strips of 8 rows, cut in its fourth strip
    (make_wild_fixtures.py): the three strips before are read."""
    path = folder / "cut.tif"
    shutil.copy(TEST_DATA / "wild" / "tiff-cut-g4-strips.tif", path)
    expected = np.asarray(Image.open(TEST_DATA / "wild" / "ref-wild-bw.bmp").convert("RGB")).copy()
    expected[24:] = 0
    return path, expected


@pytest.mark.parametrize("make, told", [
    (cut_bmp, "2 rows missing, made black"),
    (cut_palette_bmp, "1 row missing, made the first colour of its colour table"),
    (cut_tiff, "16 rows missing, made black"),
])
def test_read_of_a_file_cut_short_warns_naming_it_and_the_rows_missing(tmp_path, make, told):
    path, expected = make(tmp_path)
    with pytest.warns(corvanel.CutShortWarning) as caught:
        rgb = corvanel.read(path)
    assert [str(w.message) for w in caught] == [f"{path} is cut short: {told}"]
    # At the caller's line, as a warning of Python's own functions is.
    assert caught[0].filename == __file__
    np.testing.assert_array_equal(rgb, expected)


def test_the_cut_short_warning_is_a_user_warning_that_can_be_made_an_error(tmp_path):
    assert issubclass(corvanel.CutShortWarning, UserWarning)
    path, _ = cut_bmp(tmp_path)
    with pytest.warns(UserWarning, match="is cut short"):
        corvanel.read(path)
    with warnings.catch_warnings():
        warnings.simplefilter("error", corvanel.CutShortWarning)
        with pytest.raises(corvanel.CutShortWarning, match="2 rows missing"):
            corvanel.read(path)
        # A whole file gives none.
        corvanel.write(tmp_path / "whole.bmp", random_rgb(6, 5))
        corvanel.read(tmp_path / "whole.bmp")


CUT_WHILE_READ = os.environ.get("CORVANEL_CUT_WHILE_READ")
NOTHING_CUT, CANNOT_HAND_OVER = 125, 77


@pytest.mark.skipif(CUT_WHILE_READ is None, reason="CORVANEL_CUT_WHILE_READ is not set")
def test_read_of_a_tiff_cut_while_it_is_read_raises_oserror(tmp_path):
    """Another process cuts the TIFF while read holds it (cut-while-read
    stops the reader inside its read of the pixel data for it): OSError,
    and the interpreter lives on."""
    scan = tmp_path / "scan.tif"
    shutil.copy(TEST_DATA / "wild" / "tiff-grey-strips.tif", scan)
    script = ("import corvanel, sys\n"
              "try:\n"
              "    corvanel.read(sys.argv[1])\n"
              "except OSError as e:\n"
              "    print(type(e).__name__, e)\n"
              "    sys.exit(3)\n")
    # 32 KiB lies inside its strips (make_wild_fixtures.py).
    run = subprocess.run([CUT_WHILE_READ, str(scan), "32768", "32768", "/usr/bin/python3", "-c",
                          script, str(scan)], capture_output=True, text=True, timeout=120)
    if run.returncode == CANNOT_HAND_OVER:
        pytest.skip("system calls cannot be handed over here: " + run.stderr)
    assert run.returncode == 3, run.stderr
    assert run.stdout == (f"OSError {scan}: the file changed while it was read; "
                          "read it again once it is written\n")
