#!/usr/bin/python3
"""Writes the BMP fixtures in tests/data with local tools, and beside each
one a .ppm of the pixels as Pillow reads them: an independent decoder for
BmpReaderTest to agree with.

Run with the system Python that has Pillow, from anywhere:
    /usr/bin/python3 tests/platform/raster/make_bmp_fixtures.py
ImageMagick's convert writes the forms Pillow cannot (4-bit, RLE8, the
BITMAPV5HEADER with RGB565 bit fields).
"""

import os
import struct
import subprocess
import tempfile

from PIL import Image

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")

# 13 x 7: odd widths make every row need padding.
WIDTH, HEIGHT = 13, 7


def picture():
    image = Image.new("RGB", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            image.putpixel((x, y), (x * 19 % 256, y * 37 % 256, x * y * 11 % 256))
    return image


def path(name, ext):
    return os.path.normpath(os.path.join(DATA, name + ext))


def expect(name):
    """The pixels Pillow reads from name.bmp, as a binary PPM."""
    with Image.open(path(name, ".bmp")) as image:
        image.convert("RGB").save(path(name, ".ppm"))


def magick(source, name, form, *options):
    """form is ImageMagick's name for the BMP flavour: BMP3 (40-byte header) or BMP."""
    subprocess.run(["convert", source, *options, form + ":" + path(name, ".bmp")], check=True)


def negative_height(source_name, name):
    """The same file stored top-down: rows reversed, biHeight negated."""
    with open(path(source_name, ".bmp"), "rb") as f:
        data = bytearray(f.read())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    stride = (width * bits + 31) // 32 * 4
    rows = [data[offset + i * stride : offset + (i + 1) * stride] for i in range(height)]
    data[offset:] = b"".join(reversed(rows))
    struct.pack_into("<i", data, 22, -height)
    with open(path(name, ".bmp"), "wb") as f:
        f.write(data)


def main():
    os.makedirs(DATA, exist_ok=True)
    image = picture()
    image.convert("1").save(path("pillow-1bit", ".bmp"))
    image.quantize(16).save(path("pillow-8bit-palette", ".bmp"))
    image.save(path("pillow-24bit", ".bmp"))
    image.convert("RGBA").save(path("pillow-32bit", ".bmp"))
    negative_height("pillow-24bit", "negative-height")

    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.png")
        image.save(source)
        magick(source, "imagemagick-4bit", "BMP3", "-colors", "12", "-type", "Palette")
        magick(source, "imagemagick-rle8", "BMP3", "-colors", "200", "-type", "Palette", "-compress", "RLE")
        magick(source, "imagemagick-v5-rgb565", "BMP", "-define", "bmp:subtype=RGB565")

    for name in ("pillow-1bit", "pillow-8bit-palette", "pillow-24bit", "pillow-32bit", "negative-height",
                 "imagemagick-4bit", "imagemagick-rle8", "imagemagick-v5-rgb565"):
        expect(name)


if __name__ == "__main__":
    main()
