#!/usr/bin/python3
"""Reads a picture file back with Pillow, for CodecWriteTest.

    read_back.py FILE REFERENCE.bmp

Prints the format, mode and compression Pillow finds, and exits 0 when the
pixels are those of the reference, 1 when they are not.
"""

import sys

from PIL import Image

with Image.open(sys.argv[1]) as im, Image.open(sys.argv[2]) as reference:
    im.load()
    print(im.format, im.mode, im.info.get("compression", "-"))
    same = im.size == reference.size and \
        list(im.convert("RGB").getdata()) == list(reference.convert("RGB").getdata())
sys.exit(0 if same else 1)
