"""Writes the two small BMP files whose thinning once took minutes: 1-bit
pictures whose headers declare big sizes and whose pixel data stop almost
at once, so that nearly every pixel comes out black (what a file lacks
stays colour 0, black here). corvanel-bench thins them as time-regression
cases.

    make_hostile_pictures.py FOLDER
"""

import os
import struct
import sys


def one_bit_bmp(width, height, pixel_data):
    """A bottom-up 1-bit BMP of the given size, colour 0 black and colour 1
    white, holding only the given bytes of pixel data."""
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    offset = 14 + 40 + len(palette)
    row_bytes = (width + 31) // 32 * 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, row_bytes * height, 2835, 2835, 2, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixel_data), 0, 0, offset)
    return head + info + palette + pixel_data


PICTURES = {
    # 246 bytes: a white run of 1472 pixels at the left of the bottom row of
    # a black strip 23 rows high; the figure wears away one column a pass.
    "cut-short-10027045x23.bmp": one_bit_bmp(10027045, 23, b"\xff" * 184),
    # 63 bytes: one white pixel in the bottom-left corner of a black square.
    "one-white-pixel-18900x18900.bmp": one_bit_bmp(18900, 18900, b"\x80"),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in PICTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
