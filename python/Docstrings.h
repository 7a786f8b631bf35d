/*
 * Holds the help texts of the module, its functions, its warning class and the graph class with
 * its methods, each as a raw string literal. Python finds a signature only when the text begins
 * with the function's own name and a bracket, and a blank line follows the dashes, so nothing may
 * come before the name. Defaults, limits and messages quoted here are plain text, not taken from
 * the code's constants, so a change there needs one here. A closing bracket directly followed by a
 * double quote would end a literal early.
 */
#pragma once

// The module's docstrings, numpydoc style. Each function's opens with its
// signature and "--", from which Python's inspect.signature reads it. The
// examples run as doctests in the test suite.

namespace corvanel_python::docs {

// Only the import runs as an example: rgb is not defined in this text, so the two calls are marked
// to be skipped and their results go unchecked. The default level of 128 also stands in the
// signature in kBinarize, and the two have to agree.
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
set_max_memory, get_max_memory -- the memory a call may take by default
prune     -- remove a skeleton's short spurs
trace     -- a skeleton's centre lines as polylines
skeleton_graph -- a skeleton's nodes and branches, with lengths and widths

>>> import corvanel
>>> figures = corvanel.binarize(rgb)          # doctest: +SKIP
>>> lines = corvanel.thin(figures)            # doctest: +SKIP
)";

// In the square example the first pass takes the 8 outer pixels and the second finds nothing to
// take, which is why passes is 2 and not 1. The bar along the bottom covers rows 1 to 3 and
// columns 1 to 8: by default only columns 3 and 6 of the last row stay, with a white edge columns
// 2 to 7 of its middle row. Doctest compares printed text, so the padding NumPy gives a column,
// three wide once a 255 occurs, has to be kept.
inline constexpr const char kThin[] =
    R"(thin(image, *, threads=None, return_passes=False, max_memory=None, edge="neither")
--

Thin the figures of a black-and-white image to lines one pixel wide.

Hilditch's sequential thinning, exactly as Corvanel's window and
``corvanel-thin`` do it: passes in raster order, each removing at once every
figure pixel that may go, until a pass removes nothing. Away from the
image's edge, figures keep their connectedness, end points and isolated
points. The outside of the image is not background, so a figure is not
eroded from an edge it touches (unless ``edge="white"``).

Parameters
----------
image : (H, W) ndarray of bool or uint8
    The figures: True, or for uint8 any non-zero value. Any memory layout
    (views, transposes, Fortran order) is read where it lies.
threads : int, optional
    1, or 2 (or more) to let the engine run consecutive passes on two
    threads side by side; the result is the same. By default as Corvanel's
    window chooses: two where the process may use two cores (its CPU set,
    within its control group's quota) and the image is large enough to
    gain from them. A second thread that waits for a core steps aside.
return_passes : bool, optional
    Also return the number of passes, the last one (removing nothing)
    included.
max_memory : int or str, optional
    The most memory the call may take besides the image: bytes, or a size
    such as ``"4G"`` or ``"800M"``. By default ``get_max_memory()``. The
    thinning takes about two bytes a pixel (its work and the result).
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
    If the image is not 2-D, is empty, or needs more memory than
    ``max_memory`` (the message says how much), threads < 1, or edge is
    neither "neither" nor "white".
KeyboardInterrupt
    On Ctrl-C: the thinning stops within a fraction of a second.

Notes
-----
The interpreter lock is released while thinning, so Python threads can
thin several images at once. The engine reads the image where it lies and
writes the result straight into the new array.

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

// The sum of 128 in the scan example is a count of pixels, not the threshold. The faint line is
// half the paper, at most 115, so all 40 of its pixels are figure; the paper falls from 230 by
// about 3.6 a column and is at most 128 in the last 11 columns, which adds 11 x 8 = 88 in the
// other rows. With invert, 250 becomes 5 and is figure, 5 becomes 250 and is not. The window limit
// of 2047 is text here, while CheckSauvola uses kMostSauvolaWindow.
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

// In the example the two pixels at the top left touch only at a corner; being 8-connected they are
// one piece of 2, and 2 is not fewer than 2, so they stay. Counted with edge neighbours alone they
// would be two specks and go. The result is bool for a uint8 mask too, since CleanFigures builds a
// bool array.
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

// The example holds both cases for a limit of 2: the pixel enclosed at row 1, column 1 is a hole
// of 1 and is filled, while the one at row 0, column 5 is just as small but lies on the edge and
// stays False. Background is joined by edges only because figures are joined by corners too: a
// diagonal stroke then parts its two sides instead of letting them meet through it.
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

// The example renames the PNG to a name with no extension, so the reader has only the content to
// go by, and the three different values of its pixel would show red and blue swapped. The array is
// held in memory, so it can be examined after the temporary folder is gone. In the last example
// doctest skips the lines between the traceback's head and the exception, and compares the
// exception's type and message.
inline constexpr const char kRead[] = R"(read(path, *, max_memory=None)
--

Read a picture file of any format Corvanel reads.

Windows bitmaps (BMP), JPEG, PNG, TIFF (its first page) and Netpbm
(PBM, PGM, PPM, plain or raw), told apart by the file's content whatever
its name. Pictures of fewer bits per pixel (black and white, grey,
palettes) come out in full colour; transparent pixels of PNG and TIFF
pictures are laid over white, and 16-bit samples scaled to 8 bits. A TIFF
is turned as its Orientation tag says. A BMP whose data is cut short reads
with the missing rows as zeros (black, or the first colour of its colour
table), a TIFF cut after whole strips (or rows of tiles) with the rows after
them black; both warn with CutShortWarning. Other damage, in any format,
raises.

Parameters
----------
path : str or os.PathLike
max_memory : int or str, optional
    The most memory the call may take: bytes, or a size such as ``"4G"``.
    By default ``get_max_memory()``. A file whose header declares a picture
    that would need more is refused before it is decoded.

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
    its format with the library's own reason, too large, changed while it
    was read, or a picture that needs more than ``max_memory``).

Warns
-----
CutShortWarning
    If the file is cut short: the message names the file and how many
    rows it lacks, and what they were made. ``warnings.simplefilter("error",
    corvanel.CutShortWarning)`` turns it into an error.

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

// Becomes the class's own docstring through AddCutShortWarning, so it has no signature at its
// head. It holds no prompt lines, so doctest checks none of it and the quoted message has to be
// kept in step by hand. As the class derives from UserWarning, a filter set for UserWarning covers
// it as well.
inline constexpr const char kCutShortWarning[] =
    R"(A picture file whose pixel data ends early, read as far as it goes.

corvanel.read gives it for a BMP whose pixel data is cut short and for a
TIFF that lacks its last strips or rows of tiles: the rows that are there
are read, the rest made black (in a BMP with a colour table, its first
colour). The message is the one corvanel-thin prints, naming the file and
the rows missing, e.g. "scan.bmp is cut short: 3 rows missing, made black".
A UserWarning; filter it by this class.
)";

// In the example the row of True reads back as 0 and the rest as 255, since True is written black:
// a bool array does not come back with its own sense. One channel is enough to look at, because
// black and white have all three alike. In the table the rows of equals signs set the column
// borders, so text has to start under them, and a blank first column carries on the row above.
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
    If the shape does not fit (neither H x W nor H x W x 3), the array is empty or too large for the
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

// G counts in powers of 1024: the example's 8G is 8 << 30, or 8589934592 bytes. The default works
// out at 4 GiB where the process may use 16 GiB, and at 1 GiB where it may use 2, as a quarter of
// that would be 512 MiB and the floor takes over. The setting holds for later calls too, so the
// example stores the old value and puts it back.
inline constexpr const char kSetMaxMemory[] = R"(set_max_memory(max_memory)
--

Set the memory a call of ``read``, ``thin`` or ``write`` may take by default.

The same rule as ``corvanel-thin --max-memory``: each call counts the large
buffers it makes (the picture read, the engine's work, the array it returns)
against the limit before making any, and refuses a picture that would need
more, naming the limit. The default at import is corvanel-thin's: a quarter
of the memory the process may use (its control group's limit where that is
lower than the machine's memory), at least 1 GiB. A call's ``max_memory=``
overrides it for that call.

Parameters
----------
max_memory : int or str
    Bytes, or a size such as ``"4G"``, ``"800M"`` or ``"64k"``.

Raises
------
ValueError
    If the size is 0 or not written as one.
TypeError
    If it is neither a number nor a text.

Examples
--------
>>> import corvanel
>>> before = corvanel.get_max_memory()
>>> corvanel.set_max_memory("8G")
>>> corvanel.get_max_memory() == 8 << 30
True
>>> corvanel.set_max_memory(before)
)";

// The example tests for at least 1 << 30, or 1073741824 bytes, as the exact default depends on the
// machine while the floor of 1 GiB does not. It would print False if a smaller limit had been set
// earlier in the same process and left in place.
inline constexpr const char kGetMaxMemory[] = R"(get_max_memory()
--

The memory, in bytes, a call may take by default (see ``set_max_memory``).

Parameters
----------
None

Returns
-------
max_memory : int

Examples
--------
>>> import corvanel
>>> corvanel.get_max_memory() >= 1 << 30
True
)";

// In the example the junction is row 0, column 3. The arm below it has 2 pixels, fewer than 3, and
// goes; the left and right arms have 3 each and stay. The pixel at row 1, column 3 touches three
// pixels above it, but the two at its corners are also reached through the middle one and do not
// count. That leaves it two neighbours, a plain line pixel; without this rule it would be taken
// for a junction itself.
inline constexpr const char kPrune[] = R"(prune(skeleton, min_branch_length)
--

Remove the short spurs of a skeleton.

A spur is a branch from an end point to a junction. Every spur with fewer
than ``min_branch_length`` pixels, the junction's pixel not counted, goes in
one round; the junction pixel stays. Lines with two free ends, rings and
dots are kept, and a branch that becomes a spur only once others are gone
stays (prune again for another round).

The skeleton is read with 8-neighbours: an end point has one neighbour, a
junction three or more (neighbouring junction pixels are one junction),
and a corner neighbour also reached through an edge neighbour does not
count, so a staircase is a line, not a chain of junctions.

Parameters
----------
skeleton : (H, W) ndarray of bool or uint8
    One-pixel-wide lines, as ``thin`` gives them.
min_branch_length : int
    Spurs shorter than this many pixels go; 0 and 1 remove nothing.

Returns
-------
pruned : (H, W) ndarray
    A new array of the skeleton's dtype.

Raises
------
TypeError
    If the dtype is neither bool nor uint8.
ValueError
    If the array is not 2-D or is empty, or min_branch_length < 0.

Examples
--------
The short arm of a T goes; the junction pixel stays:

>>> import numpy as np
>>> import corvanel
>>> t = np.array([[1, 1, 1, 1, 1, 1, 1],
...               [0, 0, 0, 1, 0, 0, 0],
...               [0, 0, 0, 1, 0, 0, 0]], dtype=np.uint8)
>>> corvanel.prune(t, 3)
array([[1, 1, 1, 1, 1, 1, 1],
       [0, 0, 0, 0, 0, 0, 0],
       [0, 0, 0, 0, 0, 0, 0]], dtype=uint8)
)";

// A plus has four arms meeting at one junction, hence 4 paths, or 2 when join carries each stroke
// straight across. The path shown is the vertical one: x stays at 2.5, the centre of column 2, and
// y runs from 0.5 to 4.5. Its 5 pixel centres lie on one line, so simplifying keeps just the two
// ends. A change to the order of the paths could put the other stroke first and alter the printed
// result.
inline constexpr const char kTrace[] = R"(trace(skeleton, *, simplify=0.0, join=False)
--

Trace a skeleton's centre lines as polylines.

Every branch, ring and dot becomes a path through the centres of its
pixels, (x + 0.5, y + 0.5) with y down, in an order that shortens a pen's
travel: each next path starts (or, reversed, ends) nearest the last one's
end. A ring repeats its first point at its end; a dot is one point.

Parameters
----------
skeleton : (H, W) ndarray of bool or uint8
    One-pixel-wide lines, as ``thin`` gives them.
simplify : float, optional
    Douglas-Peucker tolerance in pixels; 0 keeps every pixel centre, so the
    paths drawn back pixel by pixel give the skeleton exactly.
join : bool, optional
    Go on through a junction along the straightest way, so a drawing
    becomes fewer, longer strokes.

Returns
-------
paths : list of (N, 2) ndarray of float64
    x and y of each path's points.

Examples
--------
>>> import numpy as np
>>> import corvanel
>>> plus = np.zeros((5, 5), dtype=bool)
>>> plus[2, :] = plus[:, 2] = True
>>> len(corvanel.trace(plus)), len(corvanel.trace(plus, join=True))
(4, 2)
>>> corvanel.trace(plus, join=True, simplify=0.5)[0]
array([[2.5, 0.5],
       [2.5, 4.5]])
)";

// In the T the junction is node 1, the one found in all three rows of the table, and each arm
// takes two edge steps from it, hence the distances of 2.0. The width example follows the formula:
// the bar fills rows 2 to 6, its centre line lies in row 4, the nearest background is 3 away in
// row 1 or 7, and 2 x 3 - 1 gives 5.
inline constexpr const char kSkeletonGraph[] = R"(skeleton_graph(skeleton, *, image=None)
--

The graph of a skeleton: its nodes and the branches between them.

Read with 8-neighbours as ``prune`` says: end points (one neighbour),
junctions (three or more; neighbouring junction pixels are one node) and
dots are the nodes; a branch is the chain of pixels between two nodes, or
a ring with no node. Branch types are skan's: 0 end to end, 1 end to
junction, 2 junction to junction, 3 a ring with no node.

Parameters
----------
skeleton : (H, W) ndarray of bool or uint8
    One-pixel-wide lines, as ``thin`` gives them.
image : (H, W) ndarray of bool or uint8, optional
    The figures before thinning; then each branch gets the stroke's width
    along it, 2 d - 1 at each of its pixels, d the exact Euclidean distance
    to the nearest background pixel (outside the image is not background).

Returns
-------
graph : SkeletonGraph
    NumPy arrays for nodes and branches; ``to_pandas()`` gives skan's
    branch table, ``to_networkx()`` a networkx MultiGraph.

Examples
--------
>>> import numpy as np
>>> import corvanel
>>> t = np.zeros((5, 7), dtype=bool)
>>> t[1, 1:6] = True
>>> t[1:4, 3] = True
>>> graph = corvanel.skeleton_graph(t)
>>> graph.branch_type
array([1, 1, 1], dtype=uint8)
>>> graph.branch_distance
array([2., 2., 2.])
>>> graph.to_pandas()[["node-id-src", "node-id-dst", "branch-distance"]]
   node-id-src  node-id-dst  branch-distance
0            0            1              2.0
1            1            2              2.0
2            1            3              2.0

Widths need the figures before thinning:

>>> bar = np.zeros((9, 20), dtype=bool)
>>> bar[2:7, 2:18] = True
>>> corvanel.skeleton_graph(corvanel.thin(bar), image=bar).max_width
array([5.])
)";

// Points here are row then column, the other way round from trace: the pixel in row 1, column 3 is
// (1, 3) here and (3.5, 1.5) there. A node of several pixels has a mean position, so a junction on
// columns 3 and 4 of row 1 lies at (1, 3.5), which is no pixel. A branch of one edge step and one
// corner step is about 2.41 long.
inline constexpr const char kSkeletonGraphClass[] =
    R"(The graph of a skeleton, as ``skeleton_graph`` gives it.

Nodes (index = node id): ``node_kind`` (0 end, 1 junction, 2 dot),
``node_coords`` (row, column: the mean of the node's pixels),
``node_degree``, ``node_pixels``, ``node_skeleton_id``.

Branches: ``node_id_src``, ``node_id_dst`` (-1 for a ring with no node),
``branch_type``, ``branch_distance`` (along the pixels: 1 an edge step,
sqrt 2 a corner step), ``euclidean_distance``, ``coord_src`` and
``coord_dst`` (row, column of the first and last pixels), ``skeleton_id``,
``mean_width`` and ``max_width`` (NaN without ``image``).
)";

// The count of rows is one more than the steps: an arm of the T in skeleton_graph, 2.0 long, gives
// 3 rows, and a ring of 8 pixels gives 9, the last equal to the first.
inline constexpr const char kPathCoordinates[] = R"(path_coordinates(index)
--

The pixels of branch ``index`` in order, as an (N, 2) array of row and
column; both node pixels included, a ring's first pixel twice.
)";

// The names have hyphens where the class's arrays have underscores, so a column is reached with
// brackets and not as an attribute. Each coordinate pair is split over two columns, 0 for the row
// and 1 for the column.
inline constexpr const char kToPandas[] = R"(to_pandas()
--

The branch table as a pandas DataFrame, with skan's column names:
skeleton-id, node-id-src, node-id-dst, branch-distance, branch-type,
euclidean-distance, coord-src-0, coord-src-1, coord-dst-0, coord-dst-1,
and mean-width, max-width. Needs pandas.
)";

// Two junctions may be joined by more than one branch, as in a ring with a line across it, where
// three run between them; a plain graph would keep one, a MultiGraph keeps all three. The edges
// can be fewer than the branches: a skeleton of one line and one separate ring has two branches
// and one edge. What the arrays call branch_distance is length here.
inline constexpr const char kToNetworkx[] = R"(to_networkx()
--

The graph as a networkx MultiGraph: a node per node id (kind, coord,
pixels, skeleton_id), an edge per branch (branch_type, length,
euclidean_distance, mean_width, max_width, path). Rings with no node have
no edge. Needs networkx.
)";

}  // namespace corvanel_python::docs
