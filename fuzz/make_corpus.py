#!/usr/bin/python3
"""Writes the seed corpus of the fuzz harnesses into a folder (not committed).

    /usr/bin/python3 fuzz/make_corpus.py build-fuzz/corpus

makes build-fuzz/corpus/bmp, .../jpeg, .../cimg, .../png, .../tiff and .../pnm. BMP files are built here
field by field, in every header form, depth and compression the reader knows,
with odd sizes, gaps, bad offsets and truncations; JPEG files come from Pillow
and, where they are installed, cjpeg and jpegtran (arithmetic coding, restart
markers, many scans). The files of tests/data and tests/data/regressions join
them. The cimg corpus is both sets: the first byte of a file picks the name
the harness gives it ("B" .bmp, 0xFF .jpg). The png, tiff and pnm corpora are
the files of tests/data/codecs and tests/data/wild (the files from the wild
that once read wrong: TIFF cut in a tile, a plane and a strip, a damaged G4
fax, a header of 20000 squared without data, every Orientation, a PNG past
its palette). Needs Pillow (the system Python).
"""

import io
import pathlib
import shutil
import struct
import subprocess
import sys

from PIL import Image, ImageDraw

ROOT = pathlib.Path(__file__).resolve().parents[1]
TEST_DATA = ROOT / "tests" / "data"

# Header sizes by their Windows names.
CORE, INFO, V2, V3, V4, V5 = 12, 40, 52, 56, 108, 124
# biCompression values.
RGB, RLE8, RLE4, BITFIELDS = 0, 1, 2, 3


def figure(width, height, mode="RGB"):
    """Black strokes and a blot over coloured gradients: after binarising,
    figures with corners, lines two pixels wide and holes, for the thinning."""
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            px[x, y] = ((40 * x) % 256, (70 * y) % 256, 150 + (x * y) % 100)
    draw = ImageDraw.Draw(im)
    draw.rectangle((1, 1, width // 2, height // 2), fill=(0, 0, 0))
    draw.rectangle((2, 2, width // 4, height // 4), fill=(255, 255, 255))
    draw.line((0, height - 1, width - 1, 0), fill=(10, 10, 10), width=2)
    return im.convert(mode) if mode != "RGB" else im


def pack_indices(indices, bits):
    out = bytearray((len(indices) * bits + 7) // 8)
    for x, value in enumerate(indices):
        bit = x * bits
        out[bit // 8] |= (value & ((1 << bits) - 1)) << (8 - bits - bit % 8)
    return bytes(out)


def pad4(row):
    return row + b"\0" * (-len(row) % 4)


def rows_of(im, bits, masks=None):
    """The picture's rows, top first, in the file's pixel layout."""
    width, height = im.size
    grey = im.convert("L").load()
    rgb = im.convert("RGB").load()
    rows = []
    for y in range(height):
        if bits <= 8:
            row = pack_indices([grey[x, y] >> (8 - bits) for x in range(width)], bits)
        elif bits == 24:
            row = b"".join(bytes((rgb[x, y][2], rgb[x, y][1], rgb[x, y][0]))
                           for x in range(width))
        else:
            red, green, blue = masks
            row = b""
            for x in range(width):
                r, g, b = rgb[x, y]
                value = scale(r, red) | scale(g, green) | scale(b, blue)
                row += struct.pack("<H" if bits == 16 else "<I", value)
        rows.append(pad4(row))
    return rows


def scale(level, mask):
    if mask == 0:
        return 0
    shift = (mask & -mask).bit_length() - 1
    largest = mask >> shift
    return (level * largest // 255) << shift


def grey_palette(bits, count=None):
    count = count or (1 << bits)
    step = 255 // max(1, count - 1)
    return [(i * step, i * step, i * step) for i in range(count)]


def bmp(width, height, bits, header=INFO, compression=RGB, palette=None, masks=None,
        pixels=None, top_down=False, gap=0, offset=None, colours_used=None,
        resolution=(2835, 2835)):
    """A BMP file from its fields; pixels are the stored bytes as they are."""
    if palette is None and bits <= 8:
        palette = grey_palette(bits)
    palette = palette or []
    if header == CORE:
        info = struct.pack("<IHHHH", CORE, width, height, 1, bits)
        table = b"".join(bytes((b, g, r)) for r, g, b in palette)
    else:
        used = len(palette) if colours_used is None else colours_used
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1,
                           bits, compression, len(pixels), resolution[0], resolution[1],
                           used, 0)
        mask_bytes = b"".join(struct.pack("<I", m) for m in (masks or (0, 0, 0)))
        if header == INFO:
            after = mask_bytes if compression == BITFIELDS else b""
            info += after
        else:
            info += (mask_bytes + b"\0" * header)[: header - INFO]
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    start = 14 + len(info) + len(table) + gap
    head = b"BM" + struct.pack("<IHHI", start + len(pixels), 0, 0,
                               start if offset is None else offset)
    return head + info + table + b"\xee" * gap + pixels


def stored(rows, top_down=False):
    return b"".join(rows if top_down else reversed(rows))


def rle8(im):
    """Run-length (RLE8) data: runs, an absolute run, a delta, end of line
    and end of bitmap, bottom row first."""
    width, height = im.size
    grey = im.convert("L").load()
    out = bytearray()
    for y in reversed(range(height)):
        row = [grey[x, y] >> 6 for x in range(width)]
        if y == height // 2:
            out += bytes((0, 2, 1, 0))  # delta: one pixel right
            row = row[1:]
        if len(row) >= 5:
            out += bytes((0, 3)) + bytes(row[:3]) + b"\0"  # absolute, padded
            row = row[3:]
        while row:
            run = 1
            while run < len(row) and row[run] == row[0] and run < 255:
                run += 1
            out += bytes((run, row[0]))
            row = row[run:]
        out += bytes((0, 0))
    return bytes(out + bytes((0, 1)))


def rle4(im):
    width, height = im.size
    grey = im.convert("L").load()
    out = bytearray()
    for y in reversed(range(height)):
        row = [grey[x, y] >> 4 for x in range(width)]
        if len(row) >= 3:
            out += bytes((0, 3, (row[0] << 4) | row[1], row[2] << 4))  # absolute
            row = row[3:]
        while row:
            pair = row[:2] + row[:1]
            run = min(len(row), 254)
            out += bytes((run, (pair[0] << 4) | pair[1]))
            row = row[run:]
        out += bytes((0, 0))
    return bytes(out + bytes((0, 1)))


def bmp_seeds():
    seeds = {}
    small = figure(13, 7)
    thin = figure(33, 17)
    for header in (CORE, INFO, V5):
        for bits in (1, 4, 8, 24):
            seeds[f"h{header}-{bits}bit.bmp"] = bmp(
                13, 7, bits, header, pixels=stored(rows_of(small, bits)))
    for header in (V2, V3, V4):
        seeds[f"h{header}-8bit.bmp"] = bmp(13, 7, 8, header, pixels=stored(rows_of(small, 8)))
    for bits, masks in ((16, (0x7C00, 0x03E0, 0x001F)), (16, (0xF800, 0x07E0, 0x001F)),
                        (32, (0xFF0000, 0xFF00, 0xFF)), (32, (0xFF, 0xFF00, 0xFF0000))):
        default = masks in ((0x7C00, 0x03E0, 0x001F), (0xFF0000, 0xFF00, 0xFF))
        for header in (INFO, V4):
            seeds[f"h{header}-{bits}bit-{masks[0]:x}.bmp"] = bmp(
                13, 7, bits, header, RGB if default and header == INFO else BITFIELDS,
                masks=masks, pixels=stored(rows_of(small, bits, masks)))
    seeds["h40-24bit-figure.bmp"] = bmp(33, 17, 24, pixels=stored(rows_of(thin, 24)))
    seeds["h40-24bit-top-down.bmp"] = bmp(
        13, 7, 24, top_down=True, pixels=stored(rows_of(small, 24), top_down=True))
    seeds["h40-8bit-top-down.bmp"] = bmp(
        13, 7, 8, V5, top_down=True, pixels=stored(rows_of(small, 8), top_down=True))
    seeds["h40-8bit-5-colours.bmp"] = bmp(
        13, 7, 8, palette=grey_palette(8, 5), pixels=stored(rows_of(small, 8)))
    seeds["h40-4bit-gap.bmp"] = bmp(13, 7, 4, gap=10, pixels=stored(rows_of(small, 4)))
    seeds["h40-24bit-bad-offset.bmp"] = bmp(
        13, 7, 24, offset=0xFFFFFF, pixels=stored(rows_of(small, 24)))
    seeds["h40-24bit-1x1.bmp"] = bmp(1, 1, 24, pixels=b"\x10\x20\x30\x00")
    seeds["h40-rle8.bmp"] = bmp(13, 7, 8, compression=RLE8, pixels=rle8(small))
    seeds["h40-rle4.bmp"] = bmp(13, 7, 4, compression=RLE4, pixels=rle4(small))
    seeds["h124-rle8.bmp"] = bmp(13, 7, 8, V5, compression=RLE8, pixels=rle8(small))
    # Headers that promise far more than the file holds.
    seeds["big-8bit-header-only.bmp"] = bmp(20000, 20000, 8, pixels=b"\x01\x02\x03\x04")
    seeds["big-24bit-header-only.bmp"] = bmp(16000, 16000, 24, pixels=b"\x01\x02\x03\x04")
    seeds["big-rle8.bmp"] = bmp(9000, 9000, 8, compression=RLE8,
                                pixels=bytes((255, 1, 0, 2, 200, 200, 0, 0, 0, 1)))
    # Cut in each part of the file.
    whole = seeds["h40-8bit-5-colours.bmp"]
    for cut in (2, 14, 20, 54, 60, len(whole) - 5):
        seeds[f"cut-{cut}.bmp"] = whole[:cut]
    core = seeds[f"h{CORE}-4bit.bmp"]
    seeds["cut-core-table.bmp"] = core[: 14 + 12 + 20]
    masked = seeds["h40-16bit-f800.bmp"]
    seeds["cut-masks.bmp"] = masked[: 14 + 40 + 6]
    return seeds


def encode(im, **options):
    out = io.BytesIO()
    im.save(out, format="JPEG", **options)
    return out.getvalue()


def tool(args, data):
    """Runs a libjpeg-turbo program on bytes, or gives None if it is missing."""
    if shutil.which(args[0]) is None:
        return None
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def ppm(im):
    out = io.BytesIO()
    im.save(out, format="PPM")
    return out.getvalue()


def jpeg_seeds():
    seeds = {}
    colour = figure(37, 23)
    seeds["baseline-420.jpg"] = encode(colour, quality=80)
    seeds["baseline-444.jpg"] = encode(colour, quality=90, subsampling=0)
    seeds["baseline-422.jpg"] = encode(colour, quality=70, subsampling=1)
    seeds["progressive.jpg"] = encode(colour, quality=80, progressive=True)
    seeds["optimised.jpg"] = encode(colour, quality=60, optimize=True)
    seeds["grey.jpg"] = encode(figure(37, 23, "L"), quality=85)
    seeds["grey-progressive.jpg"] = encode(figure(29, 17, "L"), progressive=True)
    seeds["cmyk.jpg"] = encode(figure(16, 16, "CMYK"), quality=80)
    seeds["1x1.jpg"] = encode(figure(1, 1))
    seeds["figure-64.jpg"] = encode(figure(64, 48), quality=95)
    for name, args in (("arithmetic.jpg", ["cjpeg", "-arithmetic"]),
                       ("restart.jpg", ["cjpeg", "-restart", "1B"]),
                       ("progressive-arithmetic.jpg", ["cjpeg", "-progressive", "-arithmetic"]),
                       ("rgb.jpg", ["cjpeg", "-rgb"]),
                       ("smooth.jpg", ["cjpeg", "-smooth", "50"]),
                       ("sampled-1x2.jpg", ["cjpeg", "-sample", "1x2"])):
        data = tool(args, ppm(colour))
        if data is not None:
            seeds[name] = data
    # Successive approximation in many small scans, one component at a time.
    script = "".join(f"{c}: 0 0 0 1;\n" for c in range(3))
    script += "".join(f"{c}: {k} {k} 0 0;\n" for c in range(3) for k in range(1, 13))
    script += "".join(f"{c}: 13 63 0 0;\n" for c in range(3))
    script += "".join(f"{c}: 0 0 1 0;\n" for c in range(3))
    script_file = pathlib.Path("/tmp") / f"corvanel-scans-{id(script)}.txt"
    script_file.write_text(script)
    try:
        data = tool(["jpegtran", "-scans", str(script_file)], seeds["baseline-444.jpg"])
        if data is not None:
            seeds["many-scans.jpg"] = data
    finally:
        script_file.unlink()
    # A header that promises far more than the file holds, and cut files.
    big = bytearray(seeds["baseline-420.jpg"])
    sof = big.index(b"\xff\xc0")
    big[sof + 5: sof + 9] = struct.pack(">HH", 3000, 3000)
    seeds["big-header-few-bytes.jpg"] = bytes(big[: big.index(b"\xff\xda") + 40])
    for name in ("baseline-420.jpg", "progressive.jpg"):
        whole = seeds[name]
        scan = whole.index(b"\xff\xda")
        for cut in (scan, scan + 20, len(whole) - 10):
            seeds[f"cut-{cut}-{name}"] = whole[:cut]
    return seeds


def thin_seeds():
    """Inputs of thin_fuzzer: width and height bytes, then two bits a pixel
    (00 black, 01 white). Pictures that need many passes, one of them wide
    enough for two threads."""
    def picture(width, height, white):
        bits = bytearray((width * height + 3) // 4)
        for x, y in white:
            pixel = y * width + x
            bits[pixel // 4] |= 1 << (2 * (pixel % 4))
        return bytes([width - 1, height - 1]) + bytes(bits)
    return {
        "square-hole": picture(40, 40, [(20, 20)]),
        "strip-corner": picture(90, 12, [(0, 0)]),
        "frame": picture(64, 30, [(x, 0) for x in range(64)] + [(0, y) for y in range(30)]),
        "stripes": bytes([70, 50]) + bytes([0x00, 0x00, 0x55, 0x00, 0xFF, 0x00]),
    }


def write(folder, seeds):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    bmp_files = bmp_seeds()
    jpeg_files = jpeg_seeds()
    for path in sorted(TEST_DATA.glob("*.bmp")) + sorted(TEST_DATA.glob("regressions/*.bmp")):
        bmp_files["data-" + path.name] = path.read_bytes()
    for path in sorted(TEST_DATA.glob("*.jpg")) + sorted(TEST_DATA.glob("regressions/*.jpg")):
        jpeg_files["data-" + path.name] = path.read_bytes()
    write(out / "bmp", bmp_files)
    write(out / "jpeg", jpeg_files)
    write(out / "cimg", {**bmp_files, **jpeg_files})
    write(out / "thin", thin_seeds())
    print(f"{len(bmp_files)} BMP and {len(jpeg_files)} JPEG seeds in {out}")
    # The PNG, TIFF and Netpbm readers start from the codec fixtures and the
    # files from the wild.
    for harness, patterns in (("png", ["*.png"]), ("tiff", ["*.tif"]),
                              ("pnm", ["*.pbm", "*.pgm", "*.ppm"])):
        seeds = {}
        for pattern in patterns:
            for folder in ("codecs", "wild"):
                for path in sorted((TEST_DATA / folder).glob(pattern)):
                    seeds[f"{folder}-{path.name}"] = path.read_bytes()
        write(out / harness, seeds)
        print(f"{len(seeds)} {harness} seeds in {out}")


if __name__ == "__main__":
    main()
