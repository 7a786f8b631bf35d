#!/usr/bin/python3
"""Writes the PNG, TIFF and Netpbm fixtures of CodecReadTest into
tests/data/codecs/, and beside them the pictures they must decode to as
24-bit BMP files (ref-*.bmp) written by Pillow: the judge the readers are
compared with.

Run with the system Python that has Pillow, from anywhere:
    /usr/bin/python3 tests/platform/formats/make_codec_fixtures.py
Pillow writes what it can; ImageMagick's convert writes 2- and 4-bit grey,
16-bit samples, interlaced PNG and min-is-white TIFF; libtiff's tiffcp
recompresses TIFF files (G3, G4, PackBits, LZW, Deflate, JPEG), and writes
them big-endian, as BigTIFF, tiled or in separate planes. Every file is
checked here to be the form its name says.
"""

import pathlib
import struct
import subprocess
import tempfile

from PIL import Image, ImageDraw, ImageOps

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "codecs"
CONVERT = "/usr/bin/convert"  # ImageMagick itself, not a stand-in earlier on PATH

# An odd width, so bit rows end inside a byte; big enough for every pass of
# Adam7 interlacing.
WIDTH, HEIGHT = 19, 13


# ---- The pictures.

def colour():
    """Gradients of every hue under a black figure."""
    im = Image.new("RGB", (WIDTH, HEIGHT))
    px = im.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            px[x, y] = (x * 255 // (WIDTH - 1), y * 255 // (HEIGHT - 1), (37 * x + 91 * y) % 256)
    draw = ImageDraw.Draw(im)
    draw.ellipse((2, 2, 12, 10), outline=(0, 0, 0), width=2)
    draw.line((10, 1, 17, 11), fill=(0, 0, 0), width=2)
    return im


def grey(levels=256):
    """A grey picture whose values are exact at log2(levels) bits."""
    step = 255 // (levels - 1)
    return colour().convert("L").point(lambda v: round(v / step) * step)


def bilevel():
    """The figure over a fine pattern, so that a misplaced pixel shows."""
    im = colour().convert("L").point(lambda v: 255 if v > 100 else 0)
    px = im.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if (x * 3 + y * 5) % 7 < 2:
                px[x, y] = 255 - px[x, y]
    return im.convert("1")


def palette(colours):
    im = Image.new("P", (WIDTH, HEIGHT))
    entries = []
    for i in range(colours):
        entries += [(i * 67 + 20) % 256, (i * 151 + 3) % 256, (i * 29 + 200) % 256]
    im.putpalette(entries)
    im.putdata([(x * 7 + y * 3) % colours for y in range(HEIGHT) for x in range(WIDTH)])
    return im


def with_alpha(im):
    """im with an alpha ramp: 0 (transparent) in the first column up to
    opaque, and some rows fully opaque or transparent."""
    alpha = Image.new("L", im.size)
    alpha.putdata([0 if y == 0 else 255 if y == 1 else (x * 255 // (WIDTH - 1) + 11 * y) % 256
                   for y in range(HEIGHT) for x in range(WIDTH)])
    out = im.copy()
    out.putalpha(alpha)
    return out


def over_white(im):
    rgba = im.convert("RGBA")
    return Image.alpha_composite(Image.new("RGBA", rgba.size, "white"), rgba).convert("RGB")


def key_to_white(im, key):
    """The picture with every pixel of colour key made white."""
    rgb = im.convert("RGB")
    rgb.putdata([(255, 255, 255) if p == key else p for p in rgb.getdata()])
    return rgb


# ---- Writing and checking.

def path(name):
    return str(DATA / name)


def reference(name, im):
    im.convert("RGB").save(path("ref-" + name + ".bmp"))


def magick(source, name, *options, form=""):
    """form, such as "PNG24:", keeps convert from choosing another."""
    subprocess.run([CONVERT, path(source), *options, form + path(name)], check=True)


def tiffcp(source, name, *options):
    subprocess.run(["tiffcp", *options, path(source), path(name)], check=True)


def png_header(name):
    """Bit depth, colour type and interlacing from the IHDR chunk."""
    data = (DATA / name).read_bytes()
    depth, colour_type, _, _, interlace = struct.unpack(">BBBBB", data[24:29])
    return depth, colour_type, interlace


def expect_png(name, depth, colour_type, interlace=0):
    got = png_header(name)
    if got != (depth, colour_type, interlace):
        raise SystemExit(f"{name}: depth, colour type, interlace {got}, not {(depth, colour_type, interlace)}")


def expect_tiff(name, **tags):
    """Tags by number as Pillow reads them: 259 compression, 262 photometric,
    258 bits per sample, 284 planar configuration, 322 tile width."""
    with Image.open(path(name)) as im:
        for tag, value in tags.items():
            got = im.tag_v2.get(int(tag[1:]))
            if got != value:
                raise SystemExit(f"{name}: tag {tag[1:]} is {got}, not {value}")


def expect_pixels(name, picture):
    """Pillow reads name as picture."""
    with Image.open(path(name)) as im:
        if list(im.convert("RGB").getdata()) != list(picture.convert("RGB").getdata()):
            raise SystemExit(f"{name} does not show its picture")


COMPRESSION = {"none": 1, "g3": 3, "g4": 4, "lzw": 5, "jpeg": 7, "deflate": 8, "packbits": 32773}
MINISWHITE, MINISBLACK, RGB, PALETTE = 0, 1, 2, 3


def make_png():
    bw, g, c = bilevel(), grey(), colour()
    bw.save(path("png-grey1.png"), dpi=(300, 300))
    expect_png("png-grey1.png", 1, 0)
    magick("png-grey1.png", "png-grey1-interlaced.png", "-type", "Bilevel", "-interlace", "PNG")
    expect_png("png-grey1-interlaced.png", 1, 0, 1)
    for bits, levels in ((2, 4), (4, 16)):
        grey(levels).save(path(f"png-grey{bits}-source.png"))
        magick(f"png-grey{bits}-source.png", f"png-grey{bits}.png", "-type", "Grayscale", "-depth", str(bits))
        expect_png(f"png-grey{bits}.png", bits, 0)
        (DATA / f"png-grey{bits}-source.png").unlink()
    magick("png-grey2.png", "png-grey2-interlaced.png", "-type", "Grayscale", "-depth", "2",
           "-interlace", "PNG")
    expect_png("png-grey2-interlaced.png", 2, 0, 1)
    g.save(path("png-grey8.png"))
    expect_png("png-grey8.png", 8, 0)
    magick("png-grey8.png", "png-grey8-interlaced.png", "-interlace", "PNG")
    expect_png("png-grey8-interlaced.png", 8, 0, 1)
    g.point(lambda v: v * 257, "I").convert("I;16").save(path("png-grey16.png"))
    expect_png("png-grey16.png", 16, 0)
    key = g.getpixel((5, 5))
    g.save(path("png-grey8-transparent.png"), transparency=key)
    expect_png("png-grey8-transparent.png", 8, 0)
    la = with_alpha(g)
    la.save(path("png-grey-alpha8.png"))
    expect_png("png-grey-alpha8.png", 8, 4)
    magick("png-grey-alpha8.png", "png-grey-alpha16.png", "-define", "png:bit-depth=16")
    expect_png("png-grey-alpha16.png", 16, 4)

    for bits, colours in ((1, 2), (2, 4), (4, 16), (8, 200)):
        palette(colours).save(path(f"png-palette{bits}.png"), bits=bits)
        expect_png(f"png-palette{bits}.png", bits, 3)
    magick("png-palette8.png", "png-palette8-interlaced.png", "-interlace", "PNG")
    expect_png("png-palette8-interlaced.png", 8, 3, 1)
    p = palette(16)
    p.save(path("png-palette4-alpha.png"), bits=4, transparency=bytes(range(0, 256, 17)))
    expect_png("png-palette4-alpha.png", 4, 3)

    c.save(path("png-rgb8.png"))
    expect_png("png-rgb8.png", 8, 2)
    magick("png-rgb8.png", "png-rgb8-interlaced.png", "-interlace", "PNG", form="PNG24:")
    expect_png("png-rgb8-interlaced.png", 8, 2, 1)
    magick("png-rgb8.png", "png-rgb16.png", "-define", "png:bit-depth=16")
    expect_png("png-rgb16.png", 16, 2)
    ckey = c.getpixel((3, 9))
    c.save(path("png-rgb8-transparent.png"), transparency=ckey)
    expect_png("png-rgb8-transparent.png", 8, 2)
    rgba = with_alpha(c)
    rgba.save(path("png-rgba8.png"))
    expect_png("png-rgba8.png", 8, 6)
    magick("png-rgba8.png", "png-rgba16.png", "-define", "png:bit-depth=16")
    expect_png("png-rgba16.png", 16, 6)
    magick("png-rgba8.png", "png-rgba16-interlaced.png", "-define", "png:bit-depth=16", "-interlace", "PNG")
    expect_png("png-rgba16-interlaced.png", 16, 6, 1)

    reference("grey2", grey(4))
    reference("grey4", grey(16))
    reference("grey-key", key_to_white(g, (key, key, key)))
    reference("grey-alpha", over_white(la))
    for colours in (2, 4, 16, 200):
        reference(f"palette{colours}", palette(colours))
    alpha = p.convert("RGBA")
    alpha.putdata([(r, gg, b, p.getpixel((i % WIDTH, i // WIDTH)) * 17)
                   for i, (r, gg, b, _) in enumerate(alpha.getdata())])
    reference("palette16-alpha", over_white(alpha))
    reference("colour-key", key_to_white(c, ckey))
    reference("rgba", over_white(rgba))


def make_tiff():
    bw, g, c = bilevel(), grey(), colour()
    bw.save(path("tiff-bw-none-minisblack.tif"), dpi=(300, 300))
    expect_tiff("tiff-bw-none-minisblack.tif", t259=1, t262=MINISBLACK)
    magick("tiff-bw-none-minisblack.tif", "tiff-bw-none-miniswhite.tif",
           "-define", "quantum:polarity=min-is-white", "-compress", "none")
    expect_tiff("tiff-bw-none-miniswhite.tif", t259=1, t262=MINISWHITE)
    expect_pixels("tiff-bw-none-miniswhite.tif", bw)
    for kind in ("packbits", "g3", "g4", "lzw", "deflate"):
        option = {"g3": "g3:2d", "deflate": "zip"}.get(kind, kind)
        tiffcp("tiff-bw-none-miniswhite.tif", f"tiff-bw-{kind}.tif", "-c", option)
        expect_tiff(f"tiff-bw-{kind}.tif", t259=COMPRESSION[kind], t262=MINISWHITE)
    tiffcp("tiff-bw-none-miniswhite.tif", "tiff-bw-g3-1d.tif", "-c", "g3:1d")
    expect_tiff("tiff-bw-g3-1d.tif", t259=3)
    tiffcp("tiff-bw-none-minisblack.tif", "tiff-bw-g4-minisblack.tif", "-c", "g4")
    expect_tiff("tiff-bw-g4-minisblack.tif", t259=4, t262=MINISBLACK)
    tiffcp("tiff-bw-none-miniswhite.tif", "tiff-bw-g4-bigendian.tif", "-c", "g4", "-B")
    if not (DATA / "tiff-bw-g4-bigendian.tif").read_bytes().startswith(b"MM"):
        raise SystemExit("tiff-bw-g4-bigendian.tif is not big-endian")

    g.save(path("tiff-grey-none.tif"))
    tiffcp("tiff-grey-none.tif", "tiff-grey-lzw.tif", "-c", "lzw:2")
    expect_tiff("tiff-grey-lzw.tif", t259=5, t262=MINISBLACK, t258=(8,))
    tiffcp("tiff-grey-none.tif", "tiff-grey-deflate.tif", "-c", "zip")
    expect_tiff("tiff-grey-deflate.tif", t259=8)
    (DATA / "tiff-grey-none.tif").unlink()
    # convert labels the samples min-is-white without turning them over.
    ImageOps.invert(g).save(path("tiff-grey-inverted.tif"))
    magick("tiff-grey-inverted.tif", "tiff-grey-miniswhite.tif",
           "-define", "quantum:polarity=min-is-white", "-compress", "none")
    expect_tiff("tiff-grey-miniswhite.tif", t262=MINISWHITE, t258=(8,))
    expect_pixels("tiff-grey-miniswhite.tif", g)
    (DATA / "tiff-grey-inverted.tif").unlink()

    c.save(path("tiff-rgb-none.tif"))
    expect_tiff("tiff-rgb-none.tif", t259=1, t262=RGB)
    tiffcp("tiff-rgb-none.tif", "tiff-rgb-lzw.tif", "-c", "lzw:2")
    expect_tiff("tiff-rgb-lzw.tif", t259=5)
    tiffcp("tiff-rgb-none.tif", "tiff-rgb-deflate-bigendian.tif", "-c", "zip:2", "-B")
    expect_tiff("tiff-rgb-deflate-bigendian.tif", t259=8)
    tiffcp("tiff-rgb-none.tif", "tiff-rgb-bigtiff.tif", "-8")
    if (DATA / "tiff-rgb-bigtiff.tif").read_bytes()[2] != 43:
        raise SystemExit("tiff-rgb-bigtiff.tif is not BigTIFF")
    # Forms that go through libtiff's RGBA interface.
    tiffcp("tiff-rgb-none.tif", "tiff-rgb-tiled.tif", "-t", "-w", "16", "-l", "16")
    expect_tiff("tiff-rgb-tiled.tif", t322=16)
    tiffcp("tiff-rgb-none.tif", "tiff-rgb-separate.tif", "-p", "separate")
    expect_tiff("tiff-rgb-separate.tif", t284=2)
    palette(16).save(path("tiff-palette.tif"))
    expect_tiff("tiff-palette.tif", t262=PALETTE)
    g.point(lambda v: v * 257, "I").convert("I;16").save(path("tiff-grey16.tif"))
    expect_tiff("tiff-grey16.tif", t258=(16,))
    with_alpha(c).save(path("tiff-rgba.tif"))
    expect_tiff("tiff-rgba.tif", t258=(8, 8, 8, 8))
    tiffcp("tiff-rgb-none.tif", "tiff-rgb-jpeg.tif", "-c", "jpeg", "-r", "16")
    expect_tiff("tiff-rgb-jpeg.tif", t259=7)
    with Image.open(path("tiff-rgb-jpeg.tif")) as im:
        reference("colour-jpeg", im)
    # Two pages: only the first is read.
    with tempfile.TemporaryDirectory() as tmp:
        second = pathlib.Path(tmp) / "second.tif"
        bw.save(second)
        subprocess.run(["tiffcp", path("tiff-rgb-lzw.tif"), str(second), path("tiff-two-pages.tif")],
                       check=True)


def make_pnm():
    bw, g, c = bilevel(), grey(), colour()
    bw.save(path("pbm-raw.pbm"))
    g.save(path("pgm-raw.pgm"))
    c.save(path("ppm-raw.ppm"))
    g.point(lambda v: v * 257, "I").save(path("pgm-raw-16bit.pgm"))
    magick("pbm-raw.pbm", "pbm-plain.pbm", "-compress", "none")
    magick("pgm-raw.pgm", "pgm-plain.pgm", "-compress", "none")
    magick("ppm-raw.ppm", "ppm-plain.ppm", "-compress", "none")
    magick("ppm-raw.ppm", "ppm-raw-16bit.ppm", "-depth", "16")
    # convert keeps maxval 255 whatever the depth, so this one is written
    # here, with a comment in the header as people's tools leave them.
    samples = [str(v // 17) for v in grey(16).getdata()]
    rows = [" ".join(samples[y * WIDTH:(y + 1) * WIDTH]) for y in range(HEIGHT)]
    text = f"P2\n# 4-bit greys\n{WIDTH} {HEIGHT}\n15\n" + "\n".join(rows) + "\n"
    (DATA / "pgm-plain-maxval15.pgm").write_text(text)
    for name, magic, maxval in (("pbm-raw.pbm", b"P4", None), ("pbm-plain.pbm", b"P1", None),
                                ("pgm-raw.pgm", b"P5", b"255"), ("pgm-plain.pgm", b"P2", b"255"),
                                ("ppm-raw.ppm", b"P6", b"255"), ("ppm-plain.ppm", b"P3", b"255"),
                                ("pgm-raw-16bit.pgm", b"P5", b"65535"),
                                ("ppm-raw-16bit.ppm", b"P6", b"65535"),
                                ("pgm-plain-maxval15.pgm", b"P2", b"15")):
        header = b" ".join(line.split(b"#")[0] for line in (DATA / name).read_bytes().split(b"\n")[:4])
        fields = header.split(maxsplit=4)
        if fields[0] != magic or (maxval and fields[3] != maxval):
            raise SystemExit(f"{name}: not {magic} with maxval {maxval}")


def main():
    DATA.mkdir(parents=True, exist_ok=True)
    reference("bw", bilevel())
    reference("grey", grey())
    reference("colour", colour())
    make_png()
    make_tiff()
    make_pnm()


if __name__ == "__main__":
    main()
