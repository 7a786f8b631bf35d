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
binarize  -- make an H x W x 3 RGB array black and white (blue byte <= 128)
read      -- read a BMP, JPEG, PNG, TIFF or PBM/PGM/PPM file as an H x W x 3
             RGB array
write     -- write an RGB or bool array as a .bmp, .png, .tif/.tiff or .pbm
             file
prune     -- remove a skeleton's short spurs
trace     -- a skeleton's centre lines as polylines
skeleton_graph -- a skeleton's nodes and branches, with lengths and widths

>>> import corvanel
>>> figures = corvanel.binarize(rgb)          # doctest: +SKIP
>>> lines = corvanel.thin(figures)            # doctest: +SKIP
)";

inline constexpr const char kThin[] = R"(thin(image, *, threads=None, return_passes=False)
--

Thin the figures of a black-and-white image to lines one pixel wide.

Hilditch's sequential thinning, exactly as Corvanel's window and
``corvanel-thin`` do it: passes in raster order, each removing at once every
figure pixel that may go, until a pass removes nothing. Figures keep their
connectedness, end points and isolated points. The outside of the image is
not background, so a figure is not eroded from an edge it touches.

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
    If the image is not 2-D, is empty or too large, or threads < 1.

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
)";

inline constexpr const char kBinarize[] = R"(binarize(rgb, threshold=128)
--

Make a colour picture black and white as Corvanel's window does.

A pixel is figure (black) when its blue byte is at most ``threshold``, and
background (white) otherwise; red and green play no part. The window's
thinning command is ``thin(binarize(rgb))``.

Parameters
----------
rgb : (H, W, 3) ndarray of uint8
    Channels in red, green, blue order, as ``read``, Pillow and Matplotlib
    give them. OpenCV's arrays are blue, green, red: pass
    ``image[..., ::-1]`` (a view; nothing is copied).
threshold : int, optional
    The window always uses 128.

Returns
-------
figures : (H, W) ndarray of bool
    True where the pixel is figure.

Raises
------
TypeError
    If the dtype is not uint8.
ValueError
    If the array is not H x W x 3 or is empty.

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
)";

inline constexpr const char kRead[] = R"(read(path)
--

Read a picture file of any format Corvanel reads.

Windows bitmaps (BMP), JPEG, PNG, TIFF (its first page) and Netpbm
(PBM, PGM, PPM, plain or raw), told apart by the file's content whatever
its name. Pictures of fewer bits per pixel (black and white, grey,
palettes) come out in full colour; transparent pixels of PNG and TIFF
pictures are laid over white, and 16-bit samples scaled to 8 bits. A TIFF
is turned as its Orientation tag says. A BMP whose data is cut short reads
with the missing rows as zeros, a TIFF cut after whole strips (or rows of
tiles) with the rows after them black; other damage, in any format, raises.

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
    its format with the library's own reason, too large, changed while it
    was read).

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

inline constexpr const char kPathCoordinates[] = R"(path_coordinates(index)
--

The pixels of branch ``index`` in order, as an (N, 2) array of row and
column; both node pixels included, a ring's first pixel twice.
)";

inline constexpr const char kToPandas[] = R"(to_pandas()
--

The branch table as a pandas DataFrame, with skan's column names:
skeleton-id, node-id-src, node-id-dst, branch-distance, branch-type,
euclidean-distance, coord-src-0, coord-src-1, coord-dst-0, coord-dst-1,
and mean-width, max-width. Needs pandas.
)";

inline constexpr const char kToNetworkx[] = R"(to_networkx()
--

The graph as a networkx MultiGraph: a node per node id (kind, coord,
pixels, skeleton_id), an edge per branch (branch_type, length,
euclidean_distance, mean_width, max_width, path). Rings with no node have
no edge. Needs networkx.
)";

}  // namespace corvanel_python::docs
