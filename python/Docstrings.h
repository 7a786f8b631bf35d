#pragma once

// The module's docstrings, numpydoc style. Each function's opens with its
// signature and "--", from which Python's inspect.signature reads it. The
// examples run as doctests in the test suite.

namespace corvanel_python::docs {

inline constexpr const char kModule[] =
    R"(Thin the black figures of pictures to lines one pixel wide.

Corvanel's engine on NumPy arrays: Hilditch's sequential thinning, the same
binarisation as Corvanel's window, and its picture files.

thin      -- thin the figures of a 2-D bool or uint8 array
binarize  -- make an H x W x 3 RGB array black and white (blue byte <= 128,
             or another channel, Otsu's or Sauvola's threshold)
remove_small_objects -- remove specks before thinning
remove_small_holes   -- fill small holes before thinning
read      -- read a BMP, JPEG, PNG, TIFF or PBM/PGM/PPM file as an H x W x 3
             RGB array
write     -- write an RGB or bool array as a .bmp, .png, .tif/.tiff or .pbm
             file

>>> import corvanel
>>> figures = corvanel.binarize(rgb)          # doctest: +SKIP
>>> lines = corvanel.thin(figures)            # doctest: +SKIP
)";

inline constexpr const char kThin[] =
    R"(thin(image, *, threads=None, return_passes=False, edge="neither")
--

Thin the figures of a black-and-white image to lines one pixel wide.

Hilditch's sequential thinning, exactly as Corvanel's window and
``corvanel-thin`` do it: passes in raster order, each removing at once every
figure pixel that may go, until a pass removes nothing. Figures keep their
connectedness, end points and isolated points. The outside of the image is
not background, so a figure is not eroded from an edge it touches (unless
``edge="white"``).

Parameters
----------
image : (H, W) ndarray of bool or uint8
    The figures: True, or for uint8 any non-zero value. Any memory layout
    (views, transposes, Fortran order) is read where it lies.
threads : int, optional
    1, or 2 (or more) to let the engine run consecutive passes on two
    threads side by side; the result is the same. By default as Corvanel's
    window chooses: two where the machine has two cores or more and the
    image is large enough to gain from them.
return_passes : bool, optional
    Also return the number of passes, the last one (removing nothing)
    included.
edge : {"neither", "white"}, optional
    What lies outside the image. "neither" (the default, Corvanel's
    window's rule): no background, so a figure pressed against the edge
    keeps its side there. "white": background, exactly as if the image had
    a one-pixel white border that is cut off again afterwards, so figures
    are worn away from the edge as from anywhere else.

Returns
-------
thinned : (H, W) ndarray
    A new C-contiguous array of the image's dtype. Where a figure pixel
    stays it holds True, or for uint8 the image's own value (a 0/255 mask
    stays a 0/255 mask); elsewhere False or 0.
passes : int
    Only with ``return_passes=True``.

Raises
------
TypeError
    If the image's dtype is neither bool nor uint8.
ValueError
    If the image is not 2-D, is empty or too large, threads < 1, or edge
    is neither "neither" nor "white".

Notes
-----
The interpreter lock is released while thinning, so Python threads can
thin several images at once.

Examples
--------
A 3 x 3 square thins to its centre, in two passes:

>>> import numpy as np
>>> import corvanel
>>> square = np.zeros((5, 5), dtype=bool)
>>> square[1:4, 1:4] = True
>>> corvanel.thin(square).astype(np.uint8)
array([[0, 0, 0, 0, 0],
       [0, 0, 0, 0, 0],
       [0, 0, 1, 0, 0],
       [0, 0, 0, 0, 0],
       [0, 0, 0, 0, 0]], dtype=uint8)
>>> thinned, passes = corvanel.thin(square, return_passes=True)
>>> passes
2

A uint8 mask keeps its values:

>>> bar = np.zeros((4, 6), dtype=np.uint8)
>>> bar[1:3, 1:5] = 255
>>> corvanel.thin(bar)
array([[  0,   0,   0,   0,   0,   0],
       [  0,   0,   0,   0,   0,   0],
       [  0,   0, 255, 255,   0,   0],
       [  0,   0,   0,   0,   0,   0]], dtype=uint8)

A bar lying along the bottom edge crumbles into dots, since the edge is
not background; with a white edge it thins to a line:

>>> along = np.zeros((4, 10), dtype=bool)
>>> along[1:4, 1:9] = True
>>> corvanel.thin(along).astype(np.uint8)
array([[0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
       [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
       [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
       [0, 0, 0, 1, 0, 0, 1, 0, 0, 0]], dtype=uint8)
>>> corvanel.thin(along, edge="white").astype(np.uint8)
array([[0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
       [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
       [0, 0, 1, 1, 1, 1, 1, 1, 0, 0],
       [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]], dtype=uint8)
)";

inline constexpr const char kBinarize[] =
    R"(binarize(rgb, threshold=128, *, channel="blue", invert=False, window=25, k=0.2)
--

Make a colour picture black and white.

A pixel is figure (black) when its level is at most the threshold, and
background (white) otherwise. The level is one channel of the pixel, by
default the blue byte (Corvanel's window's rule, red and green playing no
part), or its grey (luma); with ``invert=True`` it is 255 less that, so the
figures are the light pixels. The threshold is a fixed level, Otsu's level
for the whole picture, or Sauvola's local threshold at each pixel. The
window's thinning command is ``thin(binarize(rgb))``.

Parameters
----------
rgb : (H, W, 3) ndarray of uint8
    Channels in red, green, blue order, as ``read``, Pillow and Matplotlib
    give them. OpenCV's arrays are blue, green, red: pass
    ``image[..., ::-1]`` (a view; nothing is copied).
threshold : int or {"otsu", "sauvola"}, optional
    A level from 0 to 255 (the window always uses 128); "otsu", Otsu's
    level for this picture's levels; or "sauvola", for each pixel
    T = m * (1 + k * (s / 128 - 1)), with m and s the mean and standard
    deviation of the levels in the ``window`` x ``window`` square around
    it, the picture mirrored at its edge: the threshold of
    ``skimage.filters.threshold_sauvola(level, window, k, r=128)``, so
    uneven light (a page under a lamp) leaves clean strokes.
channel : {"blue", "green", "red", "grey"}, optional
    The channel the level is taken from; "grey" is the luma
    0.299 R + 0.587 G + 0.114 B, rounded half up.
invert : bool, optional
    Figures are the light pixels: the level is 255 less the channel's.
window : int, optional
    Sauvola's square, odd, from 3 to 2047 pixels; only with "sauvola".
k : float, optional
    Sauvola's weight of the deviation, from 0 to 1; only with "sauvola".

Returns
-------
figures : (H, W) ndarray of bool
    True where the pixel is figure.

Raises
------
TypeError
    If the dtype is not uint8, or threshold is neither an int nor a str.
ValueError
    If the array is not H x W x 3 or is empty, or a parameter is out of
    its range or not one of its names.

Examples
--------
Blue 128 is figure, blue 129 is not; pure red is figure, pure blue is not:

>>> import numpy as np
>>> import corvanel
>>> rgb = np.array([[[0, 0, 128], [0, 0, 129], [255, 0, 0], [0, 0, 255]]],
...                dtype=np.uint8)
>>> corvanel.binarize(rgb)
array([[ True, False,  True, False]])
>>> corvanel.binarize(rgb, threshold=255)
array([[ True,  True,  True,  True]])

Blue ink on white paper vanishes on the blue byte but shows on red:

>>> ink = np.array([[[20, 40, 200], [250, 250, 250]]], dtype=np.uint8)
>>> corvanel.binarize(ink)
array([[False, False]])
>>> corvanel.binarize(ink, channel="red")
array([[ True, False]])

White digits on black; and a faint line under a dimming light, where a
fixed level blackens the dim paper but Sauvola's threshold finds the line:

>>> corvanel.binarize(np.full((1, 2, 3), [[250], [5]], dtype=np.uint8),
...                   invert=True)
array([[ True, False]])
>>> paper = np.linspace(230, 90, 40).astype(np.uint8)[None, :].repeat(9, 0)
>>> page = paper.copy()
>>> page[4, :] = paper[4, :] // 2                    # a faint line
>>> scan = np.dstack([page] * 3)
>>> int(corvanel.binarize(scan).sum())      # the line, and the dim paper
128
>>> figures = corvanel.binarize(scan, "sauvola", window=5)
>>> int(figures.sum()), bool(figures[4].all())   # the line alone
(40, True)
)";

inline constexpr const char kRemoveSmallObjects[] = R"(remove_small_objects(mask, min_size=64)
--

Remove the figures of fewer than ``min_size`` pixels (specks).

A figure is a piece of 8-connected True pixels (neighbours across corners
count). Named and counted as scikit-image's function:
``skimage.morphology.remove_small_objects(mask, min_size,
connectivity=2)`` gives the same result, so either can stand in for the
other. ``corvanel-thin --despeckle N`` does the same before thinning.

Parameters
----------
mask : (H, W) ndarray of bool or uint8
    The figures: True, or for uint8 any non-zero value.
min_size : int, optional
    Pieces with fewer pixels than this go; 0 or 1 removes nothing.

Returns
-------
cleaned : (H, W) ndarray of bool
    A new array.

Raises
------
TypeError
    If the dtype is neither bool nor uint8.
ValueError
    If the mask is not 2-D, is empty or too large, or min_size < 0.

Examples
--------
>>> import numpy as np
>>> import corvanel
>>> mask = np.array([[1, 0, 0, 0, 1],
...                  [0, 1, 0, 0, 0],
...                  [0, 0, 0, 1, 1]], dtype=bool)
>>> corvanel.remove_small_objects(mask, 2).astype(np.uint8)
array([[1, 0, 0, 0, 0],
       [0, 1, 0, 0, 0],
       [0, 0, 0, 1, 1]], dtype=uint8)
)";

inline constexpr const char kRemoveSmallHoles[] = R"(remove_small_holes(mask, area_threshold=64)
--

Fill the holes of fewer than ``area_threshold`` pixels in the figures.

A hole is a piece of 4-connected False pixels (no neighbours across
corners) that does not touch the mask's edge. Named and counted as
scikit-image's function, ``skimage.morphology.remove_small_holes(mask,
area_threshold, connectivity=1)``, with one difference: there a small
background piece touching the edge is a hole too and is filled; here it
is not a hole. (Both fill holes of fewer than ``area_threshold`` pixels, not
of as many.) ``corvanel-thin --fill-holes N`` does the same before
thinning.

Parameters
----------
mask : (H, W) ndarray of bool or uint8
    The figures: True, or for uint8 any non-zero value.
area_threshold : int, optional
    Holes with fewer pixels than this are filled; 0 or 1 fills nothing.

Returns
-------
filled : (H, W) ndarray of bool
    A new array.

Raises
------
TypeError
    If the dtype is neither bool nor uint8.
ValueError
    If the mask is not 2-D, is empty or too large, or area_threshold < 0.

Examples
--------
An "o" with a hole of one pixel, beside a notch open to the edge:

>>> import numpy as np
>>> import corvanel
>>> mask = np.array([[1, 1, 1, 0, 1, 0],
...                  [1, 0, 1, 0, 1, 1],
...                  [1, 1, 1, 0, 0, 0]], dtype=bool)
>>> corvanel.remove_small_holes(mask, 2).astype(np.uint8)
array([[1, 1, 1, 0, 1, 0],
       [1, 1, 1, 0, 1, 1],
       [1, 1, 1, 0, 0, 0]], dtype=uint8)
)";

inline constexpr const char kRead[] = R"(read(path)
--

Read a picture file of any format Corvanel reads.

Windows bitmaps (BMP), JPEG, PNG, TIFF (its first page) and Netpbm
(PBM, PGM, PPM, plain or raw), told apart by the file's content whatever
its name. Pictures of fewer bits per pixel (black and white, grey,
palettes) come out in full colour; transparent pixels of PNG and TIFF
pictures are laid over white, and 16-bit samples scaled to 8 bits.

Parameters
----------
path : str or os.PathLike

Returns
-------
rgb : (H, W, 3) ndarray of uint8
    Channels in red, green, blue order; row 0 is the top of the picture.

Raises
------
OSError
    If the file cannot be read: FileNotFoundError, PermissionError and
    IsADirectoryError where the system says why; otherwise OSError naming
    the file and the reason (format not recognised, not a valid picture of
    its format, too large).

Examples
--------
>>> import os, tempfile
>>> import numpy as np
>>> import corvanel
>>> rgb = np.zeros((2, 3, 3), dtype=np.uint8)
>>> rgb[0, 0] = (255, 128, 0)                 # orange, top left
>>> with tempfile.TemporaryDirectory() as folder:
...     path = os.path.join(folder, "orange.png")
...     corvanel.write(path, rgb)
...     os.rename(path, os.path.join(folder, "orange"))   # no extension
...     back = corvanel.read(os.path.join(folder, "orange"))
>>> back.shape, back.dtype
((2, 3, 3), dtype('uint8'))
>>> back[0, 0]
array([255, 128,   0], dtype=uint8)
>>> corvanel.read("no such picture.bmp")
Traceback (most recent call last):
...
FileNotFoundError: [Errno 2] No such file or directory: 'no such picture.bmp'
)";

inline constexpr const char kWrite[] = R"(write(path, array)
--

Write an array as a picture file, in the format its name's extension says.

========== ==================================================================
extension  file
========== ==================================================================
.bmp       Windows bitmap, 24 bits per pixel
.png       PNG: 1 bit per pixel for a black-and-white picture, 8-bit grey
           for a grey one, 8-bit RGB otherwise
.tif .tiff TIFF: 1 bit per pixel, CCITT G4, for a black-and-white picture;
           8-bit grey or RGB, Deflate, otherwise
.pbm       raw PBM, black and white only
========== ==================================================================

The extension counts in any case. A picture is black and white when every
pixel is black (0, 0, 0) or white (255, 255, 255), as a bool array always
is. An existing file is replaced only once the new one is complete, so a
failure never leaves it half written.

Parameters
----------
path : str or os.PathLike
    Ends in one of the extensions above.
array : (H, W, 3) ndarray of uint8, or (H, W) ndarray of bool
    Red, green, blue; or figures, written as Corvanel writes its results:
    True black, False white.

Raises
------
TypeError
    If the array is neither of these dtypes (a 2-D uint8 array too: it
    could as well be grey levels as figures).
ValueError
    If the shape does not fit, the array is empty or too large for the
    format, the extension is none of the above, or a .pbm file is asked
    for an array with colours other than black and white.
OSError
    If the file cannot be created or written.

Examples
--------
>>> import os, tempfile
>>> import numpy as np
>>> import corvanel
>>> line = np.zeros((3, 3), dtype=bool)
>>> line[1] = True
>>> with tempfile.TemporaryDirectory() as folder:
...     path = os.path.join(folder, "line.tif")   # 1 bit per pixel, G4
...     corvanel.write(path, line)
...     corvanel.read(path)[:, :, 0]
array([[255, 255, 255],
       [  0,   0,   0],
       [255, 255, 255]], dtype=uint8)
)";

}  // namespace corvanel_python::docs
