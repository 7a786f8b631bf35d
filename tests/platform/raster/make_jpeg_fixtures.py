#!/usr/bin/python3
"""Writes the JPEG fixtures of jpeg_tests into tests/data/.

Pictures are drawn here, encoded with cjpeg (Pillow for CMYK, which cjpeg
cannot write) and decoded once more by djpeg -dct float from the same
libjpeg-turbo, whose output is the independent judge the tests compare with.
djpeg enables block smoothing and fancy upsampling by default, as we do.

Run with the system Python, which has Pillow:
    /usr/bin/python3 tests/platform/raster/make_jpeg_fixtures.py
Needs cjpeg and djpeg (libjpeg-turbo-progs).
"""

import io
import pathlib
import subprocess

from PIL import Image, ImageDraw

DATA = pathlib.Path(__file__).resolve().parents[2] / "data"

# Odd sizes, so rows need padding and the last block row and column are
# partial; 40 x 24 is the one size whose 24-bit rows need no padding at all.
WIDTH, HEIGHT = 37, 23


def colour_picture(width=WIDTH, height=HEIGHT):
    """Gradients under a black figure: edges, flat areas and every hue."""
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            px[x, y] = (255 * x // (width - 1), 255 * y // (height - 1),
                        (37 * x + 91 * y) % 256)
    draw = ImageDraw.Draw(im)
    draw.ellipse((4, 3, width // 2, height - 4), outline=(0, 0, 0), width=3)
    draw.line((width // 2, 2, width - 3, height - 3), fill=(0, 0, 0), width=2)
    draw.rectangle((width - 10, 2, width - 4, 8), fill=(255, 255, 255))
    return im


def cmyk_picture():
    """Flat 8 x 8 patches of known ink on the top block row (JpegTest's
    kCmykPatches checks their colours), a gradient of every ink around."""
    im = Image.new("CMYK", (WIDTH, HEIGHT))
    px = im.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            px[x, y] = (7 * x % 256, 11 * y % 256, (5 * x + 3 * y) % 256, 4 * y)
    patches = [(255, 0, 0, 0), (0, 255, 0, 0), (64, 128, 192, 64), (255, 128, 0, 255)]
    for i, ink in enumerate(patches):
        for y in range(8):
            for x in range(8 * i, 8 * i + 8):
                px[x, y] = ink
    return im


def ppm_bytes(im):
    out = io.BytesIO()
    im.save(out, format="PPM")
    return out.getvalue()


def cjpeg(im, name, *switches):
    jpeg = subprocess.run(["cjpeg", *switches], input=ppm_bytes(im),
                          capture_output=True, check=True).stdout
    (DATA / name).write_bytes(jpeg)
    return jpeg


def djpeg(name, expected, *switches):
    # Exit status 2 means warnings only, as a file cut short gives.
    run = subprocess.run(["djpeg", "-dct", "float", *switches, "-pnm",
                          str(DATA / name)], capture_output=True)
    if run.returncode not in (0, 2):
        raise SystemExit(f"djpeg failed on {name}: {run.stderr.decode()}")
    (DATA / expected).write_bytes(run.stdout)


def cut_in_scan(jpeg, scan):
    """The file cut halfway through the entropy-coded data of a scan (0 is
    the first), so the cut never falls inside a marker segment."""
    sos = -1
    for _ in range(scan + 1):
        sos = jpeg.index(b"\xff\xda", sos + 1)
    data = sos + 2 + int.from_bytes(jpeg[sos + 2:sos + 4], "big")
    end = data
    # Scan data ends at the first marker that is neither stuffing (FF 00)
    # nor a restart marker (FF D0..D7).
    while not (jpeg[end] == 0xFF and jpeg[end + 1] != 0 and
               not 0xD0 <= jpeg[end + 1] <= 0xD7):
        end += 1
    return jpeg[: (data + end) // 2]


def main():
    DATA.mkdir(exist_ok=True)
    picture = colour_picture()

    baseline = cjpeg(picture, "colour-baseline.jpg", "-quality", "85")
    djpeg("colour-baseline.jpg", "colour-baseline.ppm")
    # The two-pass quantiser with Floyd-Steinberg dithering, as the
    # quantising switch asks for.
    djpeg("colour-baseline.jpg", "colour-baseline-236.ppm",
          "-colors", "236", "-dither", "fs")

    progressive = cjpeg(picture, "colour-progressive.jpg", "-quality", "85",
                        "-progressive")
    djpeg("colour-progressive.jpg", "colour-progressive.ppm")

    cjpeg(colour_picture(40, 24), "colour-444-unpadded.jpg", "-quality", "90",
          "-sample", "1x1")
    djpeg("colour-444-unpadded.jpg", "colour-444-unpadded.ppm")

    cjpeg(picture, "colour-rgb.jpg", "-quality", "90", "-rgb")
    djpeg("colour-rgb.jpg", "colour-rgb.ppm")

    # The first block row of the baseline file survives; the rest is left to
    # the library to fill. The progressive cut keeps the first scans only, so
    # block smoothing has a lot to do.
    (DATA / "truncated-baseline.jpg").write_bytes(cut_in_scan(baseline, 0))
    djpeg("truncated-baseline.jpg", "truncated-baseline.ppm")
    (DATA / "truncated-progressive.jpg").write_bytes(
        cut_in_scan(progressive, 2))
    djpeg("truncated-progressive.jpg", "truncated-progressive.ppm")

    # Greyscale files decode through the one-pass quantiser to 236 greys.
    cjpeg(picture, "grey.jpg", "-quality", "85", "-grayscale")
    djpeg("grey.jpg", "grey-236.pgm", "-colors", "236", "-dither", "fs")
    cjpeg(picture, "grey-progressive.jpg", "-quality", "85", "-grayscale",
          "-progressive")
    djpeg("grey-progressive.jpg", "grey-progressive-236.pgm",
          "-colors", "236", "-dither", "fs")

    # Pillow writes CMYK the Adobe way: inverted samples and an APP14 marker.
    # djpeg turns such samples into RGB as R = C * K / 255 (and so on).
    cmyk_picture().save(DATA / "cmyk.jpg", quality=95)
    djpeg("cmyk.jpg", "cmyk.ppm")


if __name__ == "__main__":
    main()
