#!/usr/bin/python3
"""Writes the fixtures of files as they come from the wild into
tests/data/wild/: TIFF files cut short (a tiled one in its last row of
tiles, a planar one in its blue plane, a G4 one in strips, a G4 one in a
single strip), a TIFF in strips to cut while it is read, a G4 fax with a
bad code word, two TIFF files that declare
20000 x 20000 16-bit planar RGBA and hold no pixel data, TIFF files of
every Orientation, and a PNG whose pixels use entries past its palette.
Beside them, the pictures they must show as 24-bit BMP files (ref-*.bmp).

Run with the system Python that has Pillow, from anywhere:
    /usr/bin/python3 tests/platform/formats/make_wild_fixtures.py
libtiff's tiffcp compresses, tiles and splits planes, tiffset sets the
Orientation, tiffinfo -D tells a damaged fax; Pillow, which turns a TIFF
as its Orientation says when it loads it, confirms every turned file.
Files that are cut are rewritten with their directory first, so that the
cut takes pixel data and leaves the directory.
"""

import pathlib
import struct
import subprocess
import tempfile
import zlib

from PIL import Image, ImageDraw

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "wild"

# Big enough for three tiles of 16 across and down, and five strips of 8.
SIDE = 40


def path(name):
    return str(DATA / name)


def drawing(width, height):
    """Gradients under black strokes, different in every corner, so that a
    picture turned or mirrored the wrong way shows."""
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            px[x, y] = (x * 255 // (width - 1), y * 255 // (height - 1), (37 * x + 91 * y) % 256)
    draw = ImageDraw.Draw(im)
    draw.line((1, 1, width - 2, height // 3), fill=(0, 0, 0), width=2)
    draw.rectangle((2, height // 2, width // 3, height - 2), outline=(0, 0, 0))
    draw.ellipse((width // 2, height // 2, width - 3, height - 3), fill=(0, 0, 0))
    return im


def bilevel(im):
    return im.convert("L").point(lambda v: 255 if v > 110 else 0).convert("1")


def palette16(im):
    return im.quantize(16, dither=Image.Dither.NONE)


def tiffcp(source, name, *options):
    subprocess.run(["tiffcp", *options, path(source), path(name)], check=True)


def same_pixels(name, picture):
    with Image.open(path(name)) as im:
        im.load()  # a TIFF turns as its Orientation says, and takes its size, on loading
        if im.size != picture.size or list(im.convert("RGB").getdata()) != list(
                picture.convert("RGB").getdata()):
            raise SystemExit(f"{name} does not show its picture")


# ---- A TIFF file with its directory first.

SHORT, LONG = 3, 4
SHORT_TAGS = {258, 259, 262, 266, 274, 277, 284, 317, 338, 339}
KEPT_TAGS = (256, 257, 258, 259, 262, 266, 274, 277, 278, 284, 292, 293, 317, 322, 323, 338, 339)


def write_tiff(name, tags, blocks, offsets_tag, counts_tag, counts=None, offsets=None):
    """A little-endian TIFF: header, directory, values, then the blocks
    (strips or tiles) in order. tags maps a tag to its values; counts and
    offsets, when given, replace what the blocks would make them."""
    entries = dict(tags)
    entries[offsets_tag] = [0] * len(blocks) if offsets is None else offsets
    entries[counts_tag] = [len(b) for b in blocks] if counts is None else counts
    order = sorted(entries)
    directory_size = 2 + 12 * len(order) + 4
    values_at = 8 + directory_size

    def packed(tag, values):
        form = "<H" if tag in SHORT_TAGS else "<I"
        return b"".join(struct.pack(form, v) for v in values)

    # Out-of-line values first, then the data, each at an even offset.
    out_of_line = {}
    cursor = values_at
    for tag in order:
        data = packed(tag, entries[tag])
        if len(data) > 4:
            out_of_line[tag] = cursor
            cursor += len(data) + len(data) % 2
    if offsets is None:
        block_at = []
        for b in blocks:
            block_at.append(cursor)
            cursor += len(b)
        entries[offsets_tag] = block_at
    out = bytearray(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(order)))
    for tag in order:
        values = entries[tag]
        data = packed(tag, values)
        field = struct.pack("<I", out_of_line[tag]) if tag in out_of_line else data.ljust(4, b"\0")
        out += struct.pack("<HHI", tag, SHORT if tag in SHORT_TAGS else LONG, len(values)) + field
    out += struct.pack("<I", 0)
    for tag in order:
        if tag in out_of_line:
            data = packed(tag, entries[tag])
            out += data + b"\0" * (len(data) % 2)
    for b in blocks:
        out += b
    (DATA / name).write_bytes(bytes(out))
    return entries[offsets_tag]


def directory_first(source, name):
    """source rewritten with its directory first; returns the offsets of its
    blocks in the new file."""
    with Image.open(path(source)) as im:
        tags = {t: v for t, v in im.tag_v2.items() if t in KEPT_TAGS}
        tiled = 324 in im.tag_v2
        offsets = im.tag_v2[324 if tiled else 273]
        counts = im.tag_v2[325 if tiled else 279]
    raw = (DATA / source).read_bytes()
    blocks = [raw[o:o + c] for o, c in zip(offsets, counts)]
    tags = {t: list(v) if isinstance(v, tuple) else [int(v)] for t, v in tags.items()}
    return write_tiff(name, tags, blocks, 324 if tiled else 273, 325 if tiled else 279)


def cut(name, at):
    data = (DATA / name).read_bytes()
    (DATA / name).write_bytes(data[:at])


# ---- The fixtures.

def make_cut_tiff():
    """Files cut short, each in the middle of a block of its pixel data."""
    picture = drawing(SIDE, SIDE)
    picture.save(path("ref-wild-colour.bmp"))
    bilevel(picture).convert("RGB").save(path("ref-wild-bw.bmp"))
    with tempfile.TemporaryDirectory(dir=DATA) as tmp:
        work = pathlib.Path(tmp).name
        picture.save(path(f"{work}/colour.tif"))
        bilevel(picture).save(path(f"{work}/bw.tif"))
        # Tiles of 16: three across and down; cut in the second tile of the last row.
        tiffcp(f"{work}/colour.tif", f"{work}/tiled.tif", "-t", "-w", "16", "-l", "16", "-c", "zip")
        starts = directory_first(f"{work}/tiled.tif", "tiff-cut-tiled.tif")
        cut("tiff-cut-tiled.tif", starts[7] + 10)
        # Strips of 8 rows in three planes; cut in the third strip of blue.
        tiffcp(f"{work}/colour.tif", f"{work}/separate.tif", "-p", "separate", "-r", "8")
        starts = directory_first(f"{work}/separate.tif", "tiff-cut-separate.tif")
        cut("tiff-cut-separate.tif", starts[12] + 100)
        # G4 in strips of 8 rows; cut in the fourth strip.
        tiffcp(f"{work}/bw.tif", f"{work}/g4-strips.tif", "-c", "g4", "-r", "8")
        starts = directory_first(f"{work}/g4-strips.tif", "tiff-cut-g4-strips.tif")
        cut("tiff-cut-g4-strips.tif", starts[3] + 3)
        # G4 in one strip: no row is known to be right.
        tiffcp(f"{work}/bw.tif", f"{work}/g4-one.tif", "-c", "g4", "-r", str(SIDE))
        starts = directory_first(f"{work}/g4-one.tif", "tiff-cut-g4-one-strip.tif")
        cut("tiff-cut-g4-one-strip.tif", starts[0] + 20)


def make_strips_to_cut():
    """256 x 256 grey in 16 strips of 4 KiB, its directory first: the file
    the tests cut while it is read, at 32 KiB, well inside the pixel data."""
    with tempfile.TemporaryDirectory(dir=DATA) as tmp:
        work = pathlib.Path(tmp).name
        drawing(256, 256).convert("L").save(path(f"{work}/grey.tif"))
        tiffcp(f"{work}/grey.tif", f"{work}/strips.tif", "-r", "16")
        starts = directory_first(f"{work}/strips.tif", "tiff-grey-strips.tif")
    if not starts[0] < 32768 < starts[-1]:
        raise SystemExit("tiff-grey-strips.tif: 32 KiB is not inside its pixel data")


def fax_errors(name):
    run = subprocess.run(["tiffinfo", "-D", path(name)], capture_output=True, text=True)
    return run.stderr


def make_damaged_g4():
    """A fax page of lines of text whose G4 data has one byte changed: the
    first change, from the middle of the data on, that libtiff reports as a
    bad code word."""
    page = Image.new("L", (200, 64), 255)
    draw = ImageDraw.Draw(page)
    for line in range(4):
        draw.text((4, 2 + 15 * line), f"line {line}: the quick brown fox jumps", fill=0)
    with tempfile.TemporaryDirectory(dir=DATA) as tmp:
        work = pathlib.Path(tmp).name
        page.convert("1").save(path(f"{work}/page.tif"))
        tiffcp(f"{work}/page.tif", f"{work}/page-g4.tif", "-c", "g4", "-r", "64")
        starts = directory_first(f"{work}/page-g4.tif", "tiff-damaged-g4.tif")
    data = bytearray((DATA / "tiff-damaged-g4.tif").read_bytes())
    size = len(data) - starts[0]
    for at in range(starts[0] + size // 2, len(data)):
        data[at] ^= 0xFF
        (DATA / "tiff-damaged-g4.tif").write_bytes(bytes(data))
        if "Bad code word" in fax_errors("tiff-damaged-g4.tif"):
            return
        data[at] ^= 0xFF
    raise SystemExit("no change of one byte gives a bad code word")


def make_no_pixel_data():
    """20000 x 20000, 16-bit RGBA in four planes, one strip each, in files
    of 186 bytes that hold no pixel data: strips pointing past the end, and
    strips of 10 bytes inside the file."""
    tags = {256: [20000], 257: [20000], 258: [16] * 4, 259: [1], 262: [2], 277: [4],
            278: [20000], 284: [2], 338: [2]}
    plane = 20000 * 20000 * 2
    write_tiff("tiff-no-pixel-data.tif", tags, [], 273, 279, counts=[plane] * 4,
               offsets=[4096 + i * plane for i in range(4)])
    write_tiff("tiff-short-strips.tif", tags, [], 273, 279, counts=[10] * 4, offsets=[100] * 4)


# Pillow's names of the turns that show a stored picture as its Orientation
# says, and the turn that stores a seen picture so.
SEEN_FROM_STORED = {
    1: None,
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_270,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_90,
}
STORED_FROM_SEEN = {**SEEN_FROM_STORED, 6: Image.Transpose.ROTATE_90,
                    8: Image.Transpose.ROTATE_270}


def make_oriented_tiff():
    """Each kind of picture in all eight orientations: stored turned the
    other way, so that each shows the picture of ref-oriented-KIND.bmp."""
    seen = drawing(19, 13)
    # 1-bit rows turn eight at a time: several groups and a part of one.
    kinds = {"bw-g4": bilevel(seen), "bw-g4-wide": bilevel(drawing(45, 27)),
             "grey": seen.convert("L"), "rgb": seen, "palette": palette16(seen)}
    for kind, picture in kinds.items():
        picture.convert("RGB").save(path(f"ref-oriented-{kind}.bmp"))
        for orientation, turn in STORED_FROM_SEEN.items():
            stored = picture if turn is None else picture.transpose(turn)
            name = f"tiff-oriented-{kind}-{orientation}.tif"
            if kind.startswith("bw-g4"):
                with tempfile.TemporaryDirectory(dir=DATA) as tmp:
                    work = pathlib.Path(tmp).name
                    stored.save(path(f"{work}/bw.tif"))
                    tiffcp(f"{work}/bw.tif", name, "-c", "g4")
            else:
                stored.save(path(name))
            subprocess.run(["tiffset", "-s", "274", str(orientation), path(name)], check=True)
            # The file is made from the turn and Pillow undoes it on loading:
            # two accounts of the Orientation agree.
            same_pixels(name, picture)
            with Image.open(path(name)) as im:
                if im.tag_v2.get(274) != orientation:
                    raise SystemExit(f"{name}: no Orientation {orientation}")
            turn_back = SEEN_FROM_STORED[orientation]
            if turn_back is not None and list(stored.transpose(turn_back).getdata()) != list(
                    picture.getdata()):
                raise SystemExit(f"{name}: the turns do not undo each other")


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def make_index_past_palette():
    """An 8-bit palette PNG of two entries whose pixels use indices 0 to 5;
    entries past the palette are black, as libpng gives them."""
    width, height = 6, 3
    entries = [(200, 30, 40), (20, 220, 90)]
    indices = [[(x + y) % 6 for x in range(width)] for y in range(height)]
    raw = b"".join(b"\0" + bytes(row) for row in indices)
    png = (b"\x89PNG\r\n\x1a\n"
           + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
           + png_chunk(b"PLTE", bytes(v for e in entries for v in e))
           + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))
    (DATA / "png-index-past-palette.png").write_bytes(png)
    ref = Image.new("RGB", (width, height))
    ref.putdata([entries[i] if i < len(entries) else (0, 0, 0) for row in indices for i in row])
    ref.save(path("ref-index-past-palette.bmp"))


def main():
    DATA.mkdir(parents=True, exist_ok=True)
    make_cut_tiff()
    make_strips_to_cut()
    make_damaged_g4()
    make_no_pixel_data()
    make_oriented_tiff()
    make_index_past_palette()


if __name__ == "__main__":
    main()
